// The scan profile: general settings, and for every scanner seen its saved
// scan presets and the preset used last. Stored as one JSON file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

namespace vemo {

// Every enum has a fixed int base, so any stored integer is a valid value.
enum vemo_paper_unit : int {
    unit_mm = 0,
    unit_cm = 1,
    unit_inch = 2,
};

// tif, pdf and ofd hold several pages.
enum vemo_image_format : int {
    image_jpg = 0,
    image_png = 1,
    image_bmp = 2,
    image_tif = 3,
    image_pdf = 4,
    image_ofd = 5,
};

enum vemo_color_format : int {
    color_color = 0,
    color_gray = 1,
    color_mono = 2,
};

enum vemo_medium_type : int {
    medium_normal = 0,
    medium_idcard = 1,
};

enum vemo_policy_type : int {
    policy_default = 0,
    policy_document = 1,
};

// General settings. Every member is stored under its own name.
class config {
public:
    config();
    config(const config& other);
    config& operator=(const config& other);

    void empty();
    void clone(const config& other);
    void to_value(Json::Value& value) const;
    // Sets the defaults, then reads every key; a key of the wrong type or
    // missing reads as its coerced value. Always true.
    bool load(const Json::Value& value);

    // The paper texts in whole millimetres; unchanged outputs for an unknown
    // unit or an unreadable text.
    void get_paper_mm(long& width, long& height) const;
    bool is_erase_background() const;

    int paper_type;
    std::string paper_width;
    std::string paper_height;
    int paper_unit;
    bool use_erase_background;
    bool use_detectOrientation;
    bool use_erase_black;
    bool use_deskew;
    int erase_background_value;
    int light;
    int contrast;
    std::string file_rule;
    std::string save_directory;
};

// One scan preset.
class policy {
public:
    policy();
    policy(const policy& other);
    policy& operator=(const policy& other);

    void empty();
    void clone(const policy& other);
    void to_value(Json::Value& value) const;
    bool load(const Json::Value& value);

    bool is_mulitdocument() const;
    bool is_medium_idcard() const;
    bool is_feeder() const;
    bool is_flatbed() const;

    std::string name;
    int category; // 0 flatbed, 1 document feeder, 2 automatic
    int color;    // vemo_color_format
    int image;    // vemo_image_format
    int medium;   // vemo_medium_type
    int dpi;
    bool sendto;
    int style;
    int quality;
    bool muilt_out_stream_color;
    bool muilt_out_stream_gray;
    bool muilt_out_stream_mono;
};

using policy_ptr = std::shared_ptr<policy>;

// One scanner's entry, keyed by the name the backend reports.
class scanner {
public:
    scanner();
    // Copies the texts and shares the presets; the copy has no last preset.
    scanner(const scanner& other);
    scanner& operator=(const scanner& other);

    void empty();
    void clone(const scanner& other);
    void to_value(Json::Value& value) const;
    bool load(const Json::Value& value);

    int get_policy_index(const char* policyName) const;
    policy_ptr get_policy(const char* policyName) const;
    bool remove_policy(int index);
    bool remove_policy(const char* policyName);
    // Stores `newLast` as the last preset and returns the one it replaces.
    policy_ptr set_lastpolicy(policy_ptr newLast);
    // A new built-in preset (unnamed); null for an unknown type.
    static policy_ptr get_def_policy(vemo_policy_type type);

    std::string name;
    std::string driver;
    std::string uuid;
    std::vector<policy_ptr> policys;
    policy_ptr last;
};

using scanner_ptr = std::shared_ptr<scanner>;

class profile {
public:
    // `defaultPath` is the file used for a null or empty path (tests point it
    // elsewhere).
    explicit profile(std::string defaultPath = get_default_profile());
    // Copies the settings and shares the scanner entries.
    profile(const profile& other);
    profile& operator=(const profile& other);

    void empty();
    void clone(const profile& other);

    static std::string get_default_profile();
    const std::string& default_path() const { return default_path_; }

    // False (and nothing changed) for a file that cannot be read, is empty
    // or is not JSON.
    bool load(const char* path);
    bool load(const Json::Value& value);
    // Replaces the file as a whole: the old one stays until the new one is
    // completely written.
    bool save(const char* path);
    void to_value(Json::Value& value) const;

    scanner_ptr get_scanner(const char* scannerName) const;
    scanner_ptr add_scanner(const char* scannerName, bool& existed);
    void remove_scanner(const char* scannerName);
    int get_policy_index();
    std::string get_default_img(vemo_image_format format) const;

    vemo::config config;
    std::vector<scanner_ptr> scanners;
    int policy_index;
    std::string version;

private:
    std::string default_path_;
};

// $HOME/vemoScan (the home folder from the password database when HOME is
// not set).
std::string get_default_vemo_scan_doucments_directory();
int pixel_to_mm(int pixels, int dpi);
int mm_to_pixel(int mm, int dpi);
// "1.50KB" style size text.
std::string bytes_to_string(long long bytes);

} // namespace vemo

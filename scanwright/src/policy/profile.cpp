/*
 * Loads, saves and edits the scan profile as JSON. profile::load reads the file text and parses
 * it, then hands the tree to the load methods of config, scanner and policy. Each of these resets
 * its defaults and reads every key through the coercing readers, so a stored value of the wrong
 * type never stops a load. to_value builds the same tree back, and save writes it through
 * replace_file. That function swaps in a complete new file, or rewrites the file in place when the
 * folder forbids replacing it. Presets and scanner entries are held by shared pointers, so copies
 * of a scanner or a profile share them.
 */
#include "policy/profile.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <strings.h>

#include <pwd.h>
#include <unistd.h>

#include "InstallLayout.h"
#include "SafeOpen.h"
#include "UniqueHandles.h"
#include "utils.h"

namespace vemo {

namespace {

// The version written on every save. A loaded profile whose version compares lower is discarded by
// profile::load.
const char* const kProfileVersion = "1.0";

// ---- Reading with coercion: every key is optional and any JSON type gives
// a value, so no accessor of the JSON library is ever used on a wrong type.

const Json::Value* member(const Json::Value& object, const char* key)
{
    // A null, array or scalar has no members, so every key of it reads as missing.
    if (!object.isObject())
        return nullptr;
    return object.find(key, key + std::strlen(key));
}

// The number truncated to an int; false when it is outside the int range.
bool number_to_int(const Json::Value& number, int& out)
{
    if (number.isInt()) {
        out = number.asInt();
        return true;
    }
    // Truncation goes toward zero: 3.9 gives 3 and -3.9 gives -3. A NaN fails both comparisons
    // below and is refused.
    double truncated = std::trunc(number.asDouble());
    if (!(truncated >= INT_MIN && truncated <= INT_MAX))
        return false;
    out = static_cast<int>(truncated);
    return true;
}

// The leading decimal integer of a text (0 when there is none); false when
// it is outside the int range.
bool text_to_int(const std::string& text, int& out)
{
    // strtoll sets errno only on failure, so errno is cleared first. The leading digits are read
    // and the rest is ignored, so "12px" gives 12.
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    out = static_cast<int>(parsed);
    return true;
}

// Numbers and digit texts that do not fit an int, as well as arrays, objects and null, give
// `fallback`. true and false give 1 and 0 whatever the fallback.
int read_int(const Json::Value& object, const char* key, int fallback = 0)
{
    const Json::Value* value = member(object, key);
    if (!value)
        return fallback;
    int result = fallback;
    switch (value->type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        return number_to_int(*value, result) ? result : fallback;
    case Json::stringValue:
        return text_to_int(value->asString(), result) ? result : fallback;
    case Json::booleanValue:
        return value->asBool() ? 1 : 0;
    default:
        return fallback;
    }
}

bool read_bool(const Json::Value& object, const char* key)
{
    const Json::Value* value = member(object, key);
    if (!value)
        return false;
    switch (value->type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        // Fractions are truncated first, so 0.5 reads as false and -1.2 as true.
        return std::trunc(value->asDouble()) != 0;
    case Json::stringValue: {
        // Compared as a whole: a text holding a NUL after "true" is not "true".
        const std::string text = value->asString();
        // Case is ignored, so "TRUE" and "True" also count. Every other text is false.
        return text.size() == 4 && strncasecmp(text.data(), "true", 4) == 0;
    }
    case Json::booleanValue:
        return value->asBool();
    default:
        return false;
    }
}

std::string coerce_text(const Json::Value& value)
{
    switch (value.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue: {
        // Room for the widest double written with "%f".
        char buffer[400];
        // Numbers always come out with six decimals, so 5 becomes "5.000000". Booleans, arrays,
        // objects and null become an empty text.
        std::snprintf(buffer, sizeof buffer, "%f", value.asDouble());
        return buffer;
    }
    case Json::stringValue:
        return value.asString();
    default:
        return std::string();
    }
}

// A key that is present but of another type gives an empty text, not `missing`.
std::string read_text(const Json::Value& object, const char* key, const char* missing = "")
{
    const Json::Value* value = member(object, key);
    return value ? coerce_text(*value) : std::string(missing);
}

// ---- Versions: four unsigned parts; digits accumulate, "." moves to the
// next part, anything else is skipped.

void parse_version(const std::string& text, unsigned parts[4])
{
    parts[0] = parts[1] = parts[2] = parts[3] = 0;
    int part = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // The digits of one part multiply up, so "1.10" gives {1, 10, 0, 0}.
            parts[part] = parts[part] * 10u + static_cast<unsigned>(c - '0');
        } else if (c == '.') {
            // A fifth part and everything after it are ignored, which also keeps `part` inside the
            // array.
            if (++part == 4)
                break;
        }
    }
}

// Compares part by part from the first: "1.0" is older than "1.0.1", and "1.0.0" equals "1.0". An
// empty text parses as all zeros, so it is older than any version with a non-zero part.
bool version_older(const std::string& version, const std::string& than)
{
    unsigned a[4], b[4];
    parse_version(version, a);
    parse_version(than, b);
    for (int i = 0; i < 4; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    return false;
}

// ---- Files

bool read_whole_file(const std::string& path, std::string& text)
{
    const vemo::UniqueFile file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    char block[8192];
    size_t got;
    // Appends to `text` without clearing it. A zero read ends the loop both at end of file and on
    // an error, and ferror then tells the two apart.
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0)
        text.append(block, got);
    return !std::ferror(file.get());
}

// Writes `text` over the file from its start and cuts the file to its length.
bool write_from_start(int fd, const std::string& text)
{
    // The truncate comes after the write, so a text shorter than the old file leaves no old tail
    // behind. fsync makes the bytes reach the disk before success is reported.
    return ::lseek(fd, 0, SEEK_SET) == 0 && safeopen::writeAll(fd, text.data(), text.size())
        && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fsync(fd) == 0;
}

// Rewrites an existing profile in place: the file itself is opened (no link
// followed, a regular file only), written from its start and cut to the new
// length. A rewrite that fails half-way (a full disk) puts the old bytes
// back, so the file never holds a mix of both.
bool rewrite_in_place(const std::string& path, const std::string& text)
{
    safeopen::UniqueFd fd = safeopen::openWrite(path, safeopen::Write::Keep, 0644, true);
    if (!fd)
        return false;
    std::string old;
    // The old bytes are read before anything is written, because once the write starts they are
    // the only copy.
    if (!safeopen::readRest(fd.get(), old, std::string().max_size()))
        return false;
    if (write_from_start(fd.get(), text))
        return fd.close();
    // errno is saved because the restoring write and the close may overwrite it, and the caller
    // should see the cause of the first failure.
    const int error = errno;
    write_from_start(fd.get(), old);
    fd.close();
    errno = error;
    return false;
}

// Writes `text` to a temporary file beside `path` and renames it over
// `path`, so a failed write never costs the old file. The profile's folder
// is shared by every user and sticky: a file of another user cannot be
// replaced there, so it is rewritten in place instead.
bool replace_file(const std::string& path, const std::string& text)
{
    if (safeopen::replaceFile(path, text, 0666))
        return true;
    // Only a permission refusal tries the in-place rewrite. Any other failure reports false and
    // leaves the file to replaceFile's outcome.
    if (errno != EPERM && errno != EACCES)
        return false;
    return rewrite_in_place(path, text);
}

std::string home_directory()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    // sysconf may give -1 when there is no fixed limit, and a 16384-byte buffer is used then. When
    // no home folder is found, the result is an empty text.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return std::string();
}

// A length text in the given unit as whole millimetres; false when it is
// not a finite number within range.
bool text_to_mm(const std::string& text, double factor, long& mm)
{
    // strtod reads the leading number, so "21cm" gives 21 and a text without a number gives 0. In
    // centimetres 21 becomes 210 mm; in inches 8.5 becomes 215 (215.9 truncated).
    double value = std::trunc(std::strtod(text.c_str(), nullptr) * factor);
    // LONG_MAX as a double rounds up to 2^63, so the upper test is strict. NaN and both infinities
    // fail these tests.
    if (!(value >= static_cast<double>(LONG_MIN) && value < static_cast<double>(LONG_MAX)))
        return false;
    mm = static_cast<long>(value);
    return true;
}

} // namespace

// ---- config

config::config()
{
    empty();
}

config::config(const config& other)
{
    clone(other);
}

config& config::operator=(const config& other)
{
    clone(other);
    return *this;
}

// Defaults are A4 paper (210 by 297) in millimetres, every image option off, and the save folder
// under the home folder.
void config::empty()
{
    paper_type = 0;
    paper_width = "210";
    paper_height = "297";
    paper_unit = unit_mm;
    use_erase_background = false;
    use_detectOrientation = false;
    use_erase_black = false;
    use_deskew = false;
    erase_background_value = 0;
    light = 0;
    contrast = 0;
    file_rule = "vemo_%datetime%";
    save_directory = get_default_vemo_scan_doucments_directory();
}

void config::clone(const config& other)
{
    // Self-assignment returns early; otherwise every member is copied.
    if (&other == this)
        return;
    paper_type = other.paper_type;
    paper_width = other.paper_width;
    paper_height = other.paper_height;
    paper_unit = other.paper_unit;
    use_erase_background = other.use_erase_background;
    use_detectOrientation = other.use_detectOrientation;
    use_erase_black = other.use_erase_black;
    use_deskew = other.use_deskew;
    erase_background_value = other.erase_background_value;
    light = other.light;
    contrast = other.contrast;
    file_rule = other.file_rule;
    save_directory = other.save_directory;
}

void config::to_value(Json::Value& value) const
{
    // The value is replaced by a fresh object first, so keys from an earlier content never
    // survive.
    value = Json::Value(Json::objectValue);
    value["paper_type"] = paper_type;
    value["paper_width"] = paper_width;
    value["paper_height"] = paper_height;
    value["paper_unit"] = paper_unit;
    value["use_erase_background"] = use_erase_background;
    value["use_detectOrientation"] = use_detectOrientation;
    value["use_erase_black"] = use_erase_black;
    value["use_deskew"] = use_deskew;
    value["erase_background_value"] = erase_background_value;
    value["light"] = light;
    value["contrast"] = contrast;
    value["file_rule"] = file_rule;
    value["save_directory"] = save_directory;
}

// The fallbacks for the paper texts repeat the A4 defaults. A missing file_rule or save_directory
// reads as an empty text, overriding what empty() set. An empty save_directory is later replaced
// by the default folder in profile::get_default_img.
bool config::load(const Json::Value& value)
{
    empty();
    paper_type = read_int(value, "paper_type");
    paper_width = read_text(value, "paper_width", "210");
    paper_height = read_text(value, "paper_height", "297");
    paper_unit = read_int(value, "paper_unit");
    use_erase_background = read_bool(value, "use_erase_background");
    use_detectOrientation = read_bool(value, "use_detectOrientation");
    use_erase_black = read_bool(value, "use_erase_black");
    use_deskew = read_bool(value, "use_deskew");
    erase_background_value = read_int(value, "erase_background_value");
    light = read_int(value, "light");
    contrast = read_int(value, "contrast");
    file_rule = read_text(value, "file_rule");
    save_directory = read_text(value, "save_directory");
    return true;
}

void config::get_paper_mm(long& width, long& height) const
{
    // The outputs start as their current values, so they stay unchanged unless both sizes convert.
    long w = width, h = height;
    bool ok = false;
    switch (paper_unit) {
    case unit_mm:
        // Millimetres are read as leading whole numbers, so "210.7" gives 210.
        w = std::strtol(paper_width.c_str(), nullptr, 10);
        h = std::strtol(paper_height.c_str(), nullptr, 10);
        ok = true;
        break;
    case unit_cm:
        ok = text_to_mm(paper_width, 10.0, w) && text_to_mm(paper_height, 10.0, h);
        break;
    case unit_inch:
        ok = text_to_mm(paper_width, 25.4, w) && text_to_mm(paper_height, 25.4, h);
        break;
    default:
        break;
    }
    if (ok) {
        width = w;
        height = h;
    }
}

bool config::is_erase_background() const
{
    // A positive erase_background_value turns erasing on even when the flag is off.
    return use_erase_background || erase_background_value > 0;
}

// ---- policy

policy::policy()
{
    empty();
}

policy::policy(const policy& other)
{
    clone(other);
}

policy& policy::operator=(const policy& other)
{
    clone(other);
    return *this;
}

// Defaults are colour JPEG at 300 dpi, normal medium, flatbed category and every output stream
// off.
void policy::empty()
{
    name.clear();
    category = 0;
    color = color_color;
    image = image_jpg;
    medium = medium_normal;
    dpi = 300;
    sendto = false;
    style = 0;
    quality = 0;
    muilt_out_stream_color = false;
    muilt_out_stream_gray = false;
    muilt_out_stream_mono = false;
}

void policy::clone(const policy& other)
{
    if (&other == this)
        return;
    name = other.name;
    category = other.category;
    color = other.color;
    image = other.image;
    medium = other.medium;
    dpi = other.dpi;
    sendto = other.sendto;
    style = other.style;
    quality = other.quality;
    muilt_out_stream_color = other.muilt_out_stream_color;
    muilt_out_stream_gray = other.muilt_out_stream_gray;
    muilt_out_stream_mono = other.muilt_out_stream_mono;
}

void policy::to_value(Json::Value& value) const
{
    value = Json::Value(Json::objectValue);
    value["name"] = name;
    value["category"] = category;
    value["color"] = color;
    value["image"] = image;
    value["medium"] = medium;
    value["dpi"] = dpi;
    value["sendto"] = sendto;
    value["style"] = style;
    value["quality"] = quality;
    value["muilt_out_stream_color"] = muilt_out_stream_color;
    value["muilt_out_stream_gray"] = muilt_out_stream_gray;
    value["muilt_out_stream_mono"] = muilt_out_stream_mono;
}

bool policy::load(const Json::Value& value)
{
    empty();
    name = read_text(value, "name");
    category = read_int(value, "category");
    color = read_int(value, "color");
    image = read_int(value, "image");
    medium = read_int(value, "medium");
    // A missing dpi reads as 200 here, not the 300 that empty() sets.
    dpi = read_int(value, "dpi", 200);
    sendto = read_bool(value, "sendto");
    style = read_int(value, "style");
    quality = read_int(value, "quality");
    muilt_out_stream_color = read_bool(value, "muilt_out_stream_color");
    muilt_out_stream_gray = read_bool(value, "muilt_out_stream_gray");
    muilt_out_stream_mono = read_bool(value, "muilt_out_stream_mono");
    return true;
}

bool policy::is_mulitdocument() const
{
    // Any other stored number, inside the enum range or not, counts as single-page.
    return image == image_tif || image == image_pdf || image == image_ofd;
}

bool policy::is_medium_idcard() const
{
    return medium == medium_idcard;
}

bool policy::is_feeder() const
{
    // Category 2 (automatic) counts as neither feeder nor flatbed.
    return category == 1;
}

bool policy::is_flatbed() const
{
    return category == 0;
}

// ---- scanner

scanner::scanner() = default;

scanner::scanner(const scanner& other)
{
    clone(other);
}

scanner& scanner::operator=(const scanner& other)
{
    clone(other);
    return *this;
}

void scanner::empty()
{
    name.clear();
    driver.clear();
    uuid.clear();
    policys.clear();
    last.reset();
}

void scanner::clone(const scanner& other)
{
    if (&other == this)
        return;
    name = other.name;
    driver = other.driver;
    uuid = other.uuid;
    policys = other.policys;
    last.reset();
}

void scanner::to_value(Json::Value& value) const
{
    value = Json::Value(Json::objectValue);
    value["name"] = name;
    value["driver"] = driver;
    value["uuid"] = uuid;
    Json::Value list; // stays null while empty
    // Null entries are skipped, so the saved list can be shorter than policys.
    for (const policy_ptr& preset : policys) {
        if (!preset)
            continue;
        Json::Value item;
        preset->to_value(item);
        list.append(item);
    }
    value["policys"] = list;
    // The "last" key is written only when a last preset exists. When the key is absent, load
    // leaves `last` as it was.
    if (last)
        last->to_value(value["last"]);
}

// Presets are appended to those already held, not replacing them. Non-object items are skipped,
// and each preset starts from its defaults.
bool scanner::load(const Json::Value& value)
{
    name = read_text(value, "name");
    driver = read_text(value, "driver");
    uuid = read_text(value, "uuid");
    const Json::Value* list = member(value, "policys");
    if (list && list->isArray()) {
        for (const Json::Value& item : *list) {
            if (!item.isObject())
                continue;
            auto preset = std::make_shared<policy>();
            preset->load(item);
            policys.push_back(preset);
        }
    }
    const Json::Value* lastValue = member(value, "last");
    if (lastValue && lastValue->isObject()) {
        // An existing last preset is reloaded in place, so every holder of that pointer sees the
        // new values.
        if (!last)
            last = std::make_shared<policy>();
        last->load(*lastValue);
    }
    return true;
}

// The first preset with the name wins. Null entries and a null name never match.
int scanner::get_policy_index(const char* policyName) const
{
    if (!policyName)
        return -1;
    for (size_t i = 0; i < policys.size(); ++i) {
        if (policys[i] && policys[i]->name == policyName)
            return static_cast<int>(i);
    }
    return -1;
}

policy_ptr scanner::get_policy(const char* policyName) const
{
    int index = get_policy_index(policyName);
    return index < 0 ? nullptr : policys[static_cast<size_t>(index)];
}

bool scanner::remove_policy(int index)
{
    // A negative index and one past the end are both refused, so remove_policy by name turns a
    // missing name (-1) into false.
    if (index < 0 || static_cast<size_t>(index) >= policys.size())
        return false;
    policys.erase(policys.begin() + index);
    return true;
}

bool scanner::remove_policy(const char* policyName)
{
    return remove_policy(get_policy_index(policyName));
}

policy_ptr scanner::set_lastpolicy(policy_ptr newLast)
{
    policy_ptr old = last;
    last = std::move(newLast);
    return old;
}

// policy_default gives the empty() defaults. policy_document differs from them only in gray
// colour, pdf output and 200 dpi.
policy_ptr scanner::get_def_policy(vemo_policy_type type)
{
    switch (type) {
    case policy_default:
        return std::make_shared<policy>();
    case policy_document: {
        auto preset = std::make_shared<policy>();
        preset->color = color_gray;
        preset->image = image_pdf;
        preset->dpi = 200;
        preset->quality = 0;
        return preset;
    }
    default:
        return nullptr;
    }
}

// ---- profile

profile::profile(std::string defaultPath)
    : policy_index(0), default_path_(std::move(defaultPath))
{
}

profile::profile(const profile& other) : policy_index(0)
{
    clone(other);
}

profile& profile::operator=(const profile& other)
{
    clone(other);
    return *this;
}

void profile::empty()
{
    config.empty();
    scanners.clear();
    // version and the default path stay as they are.
    policy_index = 0;
}

void profile::clone(const profile& other)
{
    if (&other == this)
        return;
    config = other.config;
    scanners = other.scanners;
    policy_index = other.policy_index;
    default_path_ = other.default_path_;
}

std::string profile::get_default_profile()
{
    return layout::kScanProfilePath;
}

bool profile::load(const char* path)
{
    // A null or empty path means the default path given at construction.
    const std::string file = path && *path ? std::string(path) : default_path_;
    std::string text;
    // An empty file is refused like an unreadable one, before any parsing.
    if (!read_whole_file(file, text) || text.empty())
        return false;
    try {
        Json::Value root;
        // Json::Features::all lets the reader accept comments; the third parse argument keeps
        // them.
        Json::Reader reader(Json::Features::all());
        if (!reader.parse(text, root, true))
            return false;
        // Exceptions thrown by the JSON library while parsing or loading become false.
        return load(root);
    } catch (const std::exception&) {
        return false;
    }
}

bool profile::load(const Json::Value& value)
{
    // Without a "version" key, the version already held counts. A newly built profile holds an
    // empty version, which compares older than kProfileVersion.
    std::string loadedVersion = version;
    if (const Json::Value* versionValue = member(value, "version"))
        loadedVersion = coerce_text(*versionValue);

    // An older profile is dropped: the profile is emptied, the file at the default path is deleted
    // and the current version is taken. It still returns true, so the next save writes a fresh
    // file.
    if (version_older(loadedVersion, kProfileVersion)) {
        empty();
        helper::delete_file(default_path_.c_str());
        version = kProfileVersion;
        return true;
    }

    // Everything is read into locals first, so the profile changes as a whole.
    vemo::config loadedConfig;
    const Json::Value* configValue = member(value, "config");
    if (configValue && configValue->isObject())
        loadedConfig.load(*configValue);

    std::vector<scanner_ptr> loadedScanners;
    const Json::Value* list = member(value, "scanners");
    if (list && list->isArray()) {
        for (const Json::Value& item : *list) {
            if (!item.isObject())
                continue;
            auto entry = std::make_shared<scanner>();
            entry->load(item);
            loadedScanners.push_back(entry);
        }
    }

    // Nothing is replaced until both parts are read. The scanner list is swapped in rather than
    // copied.
    config = loadedConfig;
    scanners.swap(loadedScanners);
    // A missing policy_index reads as 0.
    policy_index = read_int(value, "policy_index");
    version = loadedVersion;
    return true;
}

bool profile::save(const char* path)
{
    const std::string file = path && *path ? std::string(path) : default_path_;
    // The target's folder is created first, so a save into a folder that does not exist yet can
    // succeed.
    helper::create_directory(helper::get_file_directory(file.c_str()).c_str());
    Json::Value root;
    to_value(root);
    Json::StyledWriter writer;
    return replace_file(file, writer.write(root));
}

void profile::to_value(Json::Value& value) const
{
    value = Json::Value(Json::objectValue);
    config.to_value(value["config"]);
    Json::Value list; // stays null while empty
    for (const scanner_ptr& entry : scanners) {
        if (!entry)
            continue;
        Json::Value item;
        entry->to_value(item);
        list.append(item);
    }
    value["scanners"] = list;
    value["policy_index"] = policy_index;
    // The written version is always kProfileVersion, whatever version was loaded.
    value["version"] = kProfileVersion;
}

scanner_ptr profile::get_scanner(const char* scannerName) const
{
    if (!scannerName)
        return nullptr;
    for (const scanner_ptr& entry : scanners) {
        if (entry && entry->name == scannerName)
            return entry;
    }
    return nullptr;
}

scanner_ptr profile::add_scanner(const char* scannerName, bool& existed)
{
    // An existing entry is returned unchanged with `existed` set. Only a new entry gets a fresh
    // default last preset.
    if (scanner_ptr found = get_scanner(scannerName)) {
        existed = true;
        return found;
    }
    existed = false;
    auto entry = std::make_shared<scanner>();
    // A null name never matches get_scanner, so each such call adds another entry with an empty
    // name.
    entry->name = scannerName ? scannerName : "";
    entry->last = std::make_shared<policy>();
    scanners.push_back(entry);
    return entry;
}

void profile::remove_scanner(const char* scannerName)
{
    if (!scannerName)
        return;
    // Only the first entry with the name is removed.
    for (auto it = scanners.begin(); it != scanners.end(); ++it) {
        if (*it && (*it)->name == scannerName) {
            scanners.erase(it);
            return;
        }
    }
}

int profile::get_policy_index()
{
    // Hands out the next number from 1 upward and saves it at once to the default path. 0 gives 1,
    // and a negative or INT_MAX value starts again at 1 instead of overflowing.
    if (policy_index < 0 || policy_index == INT_MAX)
        policy_index = 1;
    else
        ++policy_index;
    save(nullptr);
    return policy_index;
}

std::string profile::get_default_img(vemo_image_format format) const
{
    static const char* const extensions[] = {".jpg", ".png", ".bmp", ".tif", ".pdf", ".ofd"};
    // Formats outside 0 to 5 get no extension.
    const char* extension = format >= image_jpg && format <= image_ofd ? extensions[format] : "";
    std::string folder = config.save_directory.empty()
                             ? get_default_vemo_scan_doucments_directory()
                             : config.save_directory;
    // The name is "Vemo_", then the current UTC year, month, day, hour, minute and second
    // zero-padded, then the extension. Two calls within one second give the same name.
    std::time_t now = std::time(nullptr);
    struct tm utc;
    ::gmtime_r(&now, &utc);
    char name[64];
    std::snprintf(name, sizeof name, "Vemo_%04d%02d%02d%02d%02d%02d%s", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, extension);
    return helper::combine_path_file(folder.c_str(), name);
}

// ---- free functions

std::string get_default_vemo_scan_doucments_directory()
{
    return helper::combine_path_file(home_directory().c_str(), "vemoScan");
}

int pixel_to_mm(int pixels, int dpi)
{
    if (dpi == 0)
        return 0;
    // An inch is 254 tenths of a millimetre. 2480 pixels at 300 dpi give 629920 / 300 = 2099
    // tenths, so 209 mm. The 64-bit product keeps large pixel counts from overflowing, and a zero
    // dpi gives 0.
    return static_cast<int>((static_cast<long long>(pixels) * 254 / dpi) / 10);
}

int mm_to_pixel(int mm, int dpi)
{
    // The reverse of pixel_to_mm, truncated: 210 mm at 300 dpi give 630000 / 254 = 2480 pixels.
    // The 128-bit product cannot overflow for any two ints.
    return static_cast<int>(static_cast<__int128>(mm) * dpi * 10 / 254);
}

std::string bytes_to_string(long long bytes)
{
    struct Unit {
        long long size;
        const char* name;
    };
    static const Unit units[] = {
        {1LL << 40, "TB"},
        {1LL << 30, "GB"},
        {1LL << 20, "MB"},
        {1LL << 10, "KB"},
    };
    char text[64];
    for (const Unit& unit : units) {
        // `bytes > size - 1` means at least one whole unit, and the units are tried from the
        // largest down.
        if (bytes > unit.size - 1) {
            long long whole = bytes / unit.size;
            // Hundredths are truncated, not rounded: 1536 bytes give 1 and 512 * 100 / 1024 = 50,
            // so "1.50KB". Below 1024, including negative counts, the plain number with "Byte" is
            // written.
            long long hundredths = (bytes % unit.size) * 100 / unit.size;
            std::snprintf(text, sizeof text, "%lld.%02lld%s", whole, hundredths, unit.name);
            return text;
        }
    }
    std::snprintf(text, sizeof text, "%lldByte", bytes);
    return text;
}

} // namespace vemo

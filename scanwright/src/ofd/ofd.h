// Writer of OFD documents (GB/T 33190): one page per JPEG image, each page the
// size of its image at the image's own resolution. Free functions on an opaque
// handle; failures are negative codes.
#pragma once

#include <cstdint>
#include <string>

namespace ofd {

// Result codes of the writer's operations.
enum ofd_error {
    OFD_OK = 0,
    OFD_ERR_NO_CONTEXT = -1,
    OFD_ERR_NO_PAGES = -2,
    OFD_ERR_CANCELLED = -3,
    OFD_ERR_BAD_JPEG = -4,
    OFD_ERR_PAGE_IMAGE = -5,
    OFD_ERR_XML = -7,
    OFD_ERR_DIRECTORY = -8,
    OFD_ERR_ZIP = -9,
};

// Document information, read once by init_context.
struct ofd_docinfo {
    void* reserved = nullptr;    // not read by the writer
    uint16_t dpi = 0;
    uint16_t paper_width = 0;    // page area, millimetres
    uint16_t paper_height = 0;
    const char* creator = "";
    const char* creator_version = "";
};

// Progress and messages of create_document; owned by the caller.
class ofd_callback {
public:
    // A stage (code 0) or an error (code -1).
    virtual void showMessage(const char* text, int code) = 0;
    // Before each page; set `cancel` to stop the document.
    virtual void onPosChanging(long long total, long long position, bool& cancel) = 0;
    // After each page.
    virtual void onPosChanged(long long total, long long position) = 0;

protected:
    ~ofd_callback() = default;
};

struct ofd_document;
typedef ofd_document* ofd_context;

// Folder that holds the temporary package trees.
extern const char* const default_tmp_dir;

// A new context with a copy of `info` (must not be null). `callback` may be
// null. `tmp_dir` (null: default_tmp_dir) is where the temporary tree goes.
ofd_context init_context(const ofd_docinfo* info, ofd_callback* callback,
                         const char* tmp_dir = nullptr);

// Adds the JPEG file `path` as the next page; 0 or OFD_ERR_BAD_JPEG.
int add_jpeg_image(ofd_context context, const char* path);

// Adds `size` bytes of JPEG at `buffer` as the next page; the bytes stay the
// caller's and must live until create_document returns. 0 or OFD_ERR_BAD_JPEG.
int add_jpeg_buffer(ofd_context context, const unsigned char* buffer, unsigned int size);

// Queues one custom document data item; 0.
int add_customdata(ofd_context context, const char* name, const char* value, const char* type);

// Builds the package and packs it into the zip archive `out`.
int create_document(ofd_context context, const char* out);

// Frees the context (null allowed).
void destory_context(ofd_context context);

// The result of the context's last operation; OFD_ERR_NO_CONTEXT for null.
int get_lasterror(ofd_context context);

// Local time as "Y-MM-DD", or "Y-MM-DD hh:mm:ss" with `with_time`.
std::string generic_time(bool with_time);

} // namespace ofd

// 8-bit image buffer of the skew detector with its Canny edge map.
#pragma once

// Edge map values.
enum : unsigned char {
    kEdge = 0,
    kPossibleEdge = 128,
    kNoEdge = 255,
};

class ImageData {
public:
    ImageData() = default;
    virtual ~ImageData();
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;

    // Adopts the caller's buffer without copying or owning it.
    bool Load(unsigned char* data, unsigned int width, unsigned int height, int bytesPerPixel);
    // Allocates an owned buffer.
    bool AllocDataSpace(unsigned int width, unsigned int height, unsigned int bitsPerPixel);
    // Size of the buffer in bytes.
    unsigned long long GetSize() const;
    // A copy with its own buffer and no edge map; owned by the caller.
    ImageData* Clone() const;
    unsigned char* getpixel(unsigned char* buffer, unsigned int x, unsigned int y) const;
    void putpixel(unsigned char* buffer, unsigned int x, unsigned int y, unsigned char* value) const;
    void Cleanup();

    // Replaces the image by its Canny edge map (mode 0: whole image; mode 1:
    // top and bottom halves separately, in place). True when an edge map exists.
    bool BlurToEdges(int mode);
    // Simple edge map for data of at least 3 bytes per pixel.
    void BlurToEdgesRobust();

    unsigned int Width() const { return width; }
    unsigned int Height() const { return height; }
    unsigned char* Data() const { return data; }
    unsigned char* Edges() const { return edges; }
    int BytesPerPixel() const { return bytesPerPixel; }
    bool Owns() const { return owns; }

private:
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned char* data = nullptr;
    unsigned char* edges = nullptr;
    bool owns = false;
    int bytesPerPixel = 1;
};

// Canny edge map of an 8-bit image of rows x cols into a new buffer of
// rows x cols bytes (0 edge, 255 no edge), owned by the caller (delete[]).
// Null when a working buffer cannot be allocated.
unsigned char* canny_edges(const unsigned char* image, int rows, int cols, float tlow, float thigh);

// Smoothing, derivatives and magnitudes of the Canny detector into
// caller-supplied buffers of rows x cols.
bool canny_gradients(const unsigned char* image, int rows, int cols, short* mag, short* gradx, short* grady);

// Canny stages on row-major buffers of rows x cols.
void non_max_supp(short* mag, short* gradx, short* grady, int rows, int cols, unsigned char* result);
void apply_hysteresis(short* mag, unsigned char* nms, int rows, int cols, float tlow, float thigh,
                      unsigned char* edge);
void follow_edges(unsigned char* edgePixel, short* magPixel, short lowval, int cols);

// Quick page classification on an 8-bit gray buffer.
#pragma once

namespace ImageFunctions {

// True when the packed gray buffer (rows of exactly width bytes) looks like a
// text page: between 40 % and 100 % (exclusive of a page with every sampled
// row light) of the sampled rows are almost entirely light.
bool IsTextImage(unsigned char* gray, int width, int height);

} // namespace ImageFunctions

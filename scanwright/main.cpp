// scanwright is not part of this build yet: it only says so.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "scanwright: this program is not available in this build yet\n");
    return 1;
}

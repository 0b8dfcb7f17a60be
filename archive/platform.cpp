#include "platform.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

int move_position(std::FILE* stream, std::int64_t offset, int origin) {
#ifdef _WIN32
    return _fseeki64(stream, offset, origin);
#else
    return fseeko(stream, static_cast<off_t>(offset), origin);
#endif
}

std::int64_t current_position(std::FILE* stream) {
#ifdef _WIN32
    return _ftelli64(stream);
#else
    return static_cast<std::int64_t>(ftello(stream));
#endif
}

}  // namespace

bool standard_output_is_terminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

bool skip_forward(std::FILE* stream, std::uint64_t count) {
    return move_position(stream, static_cast<std::int64_t>(count), SEEK_CUR) == 0;
}

std::int64_t file_size_by_name(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return 0;
    }
    std::int64_t size = -1;
    if (move_position(file, 0, SEEK_END) == 0) {
        size = current_position(file);
        if (size < 0) {
            size = -1;
        }
    }
    std::fclose(file);
    return size;
}

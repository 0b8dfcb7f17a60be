#include <cstdio>

#include "exit_status.h"
#include "program_frame.h"

int main(int argc, char** argv) {
    const OpenArchive archive = start_program("QaxInfo", TrackReading::headers_only, argc, argv);
    std::fclose(archive.stream);
    finish(ExitStatus::ok);
}

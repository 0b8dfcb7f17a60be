#include "qaxinfo_program.h"

#include "information_report.h"
#include "program_frame.h"
#include "track_listing.h"

void run_qaxinfo(int argc, char** argv) {
    const std::string name = start_program("QaxInfo", argc, argv);
    const OpenArchive archive = open_archive(name, TrackReading::headers_only);
    print_information_report(archive.name, archive.info);
    list_tracks(archive.stream);
}

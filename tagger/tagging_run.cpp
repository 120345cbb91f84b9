#include "../platform/message.h"
#include "tagging.h"

bool g_bTagsPresent = false;

void TagArchive() {
    CRunReport report;
    TagArchive(report);
}

void TagArchive(CRunReport& report) {
    // The completion text speaks of this run only.
    g_bTagsPresent = false;
    WalkArchive(TagTrack, report);
    ShowMessage(std::string(g_bTagsPresent ? kTextTagsWritten : kTextTagsFailed));
}

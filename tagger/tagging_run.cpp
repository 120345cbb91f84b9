#include "../platform/message.h"
#include "tagging.h"

bool g_bTagsPresent = false;

void TagArchive() {
    // The completion text speaks of this run only.
    g_bTagsPresent = false;
    CRunReport report;
    WalkArchive(kTagging, report);
    ShowMessage(std::string(g_bTagsPresent ? kTextTagsWritten : kTextTagsFailed));
}

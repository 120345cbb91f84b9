#include "../platform/message.h"
#include "tagging.h"

bool g_bTagsPresent = false;

void TagArchive() {
    // The completion text speaks of this run only.
    g_bTagsPresent = false;
    CRunReport report;
    // A run the user stopped has nothing to complete: the user asked for its end.
    if (WalkArchive(kTagging, report) == EWalkEnd::stopped) return;
    ShowMessage(std::string(g_bTagsPresent ? kTextTagsWritten : kTextTagsFailed));
}

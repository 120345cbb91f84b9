// The headless front end as a whole, callable in-process (its tests run it in a child).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The exit statuses, as the usage documents them.
inline constexpr int kExitDone = 0;
inline constexpr int kExitNothingDone = 1;
inline constexpr int kExitFileError = 2;
inline constexpr int kExitUsage = 64;
inline constexpr int kExitNoDirectory = 66;
inline constexpr int kExitOutputFailed = 74;

// The completion texts of a removal, as the tagging run's own.
inline constexpr std::string_view kTextTagsRemoved = "Таги удалены успешно :)";
inline constexpr std::string_view kTextTagsNotRemoved = "Не смог удалить таги :(";

// Runs the front end on its arguments (the program's name first); gives the exit status.
int RunFrontEnd(const std::vector<std::string>& args);

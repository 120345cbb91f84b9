// A question box with answers of its own words: the system's message box, its two buttons
// relabelled, so that it looks, sounds to a screen reader and takes keys as every other box.
#pragma once

#include <windows.h>

#include <string>

// Shows the box modal to hOwner; Enter takes the first answer, the default, and Esc or the close
// box the second. True for the first answer.
bool AskFirstOrSecond(HWND hOwner, const std::wstring& strText, const std::wstring& strCaption,
                      const std::wstring& strFirst, const std::wstring& strSecond);

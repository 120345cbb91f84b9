// Work that must not freeze the window runs on a thread of its own; what it shows is handed back
// to the GUI thread, the only one that may touch a widget.
#pragma once

#include <functional>

// Runs fnWork on a new thread and returns once it has ended, turning the GUI thread's event loop
// meanwhile, so that the windows repaint and answer the desktop. An exception that leaves fnWork
// is thrown again here, on the GUI thread.
void RunOffGuiThread(const std::function<void()>& fnWork);

// Runs fn on the GUI thread and returns once it has ended; on the GUI thread itself, simply
// runs it.
void CallOnGuiThread(const std::function<void()>& fn);

// The program's last word with the window system, before the toolkit takes its connection down.
#pragma once

// Call once every window is gone and no event will be processed any more, just before the
// application object is destroyed. On Wayland it makes one round trip to the compositor from
// this thread: Qt's Wayland client leaves its connection safely only when no read it has
// prepared for its event thread is still waiting to be taken up. Elsewhere it does nothing.
void SettleWindowSystem();

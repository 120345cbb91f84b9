// The program's button in a dock or task bar, where the desktop reads the launcher-entry D-Bus
// signal (KDE Plasma's task manager, dock extensions): a run's tracks told so far as the button's
// count, gone when the run ends. The run's total is not known, so no share of it is shown.
// Without a session bus or a desktop entry's name, it does nothing.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class CLauncherEntry {
public:
    CLauncherEntry();
    // The run under way has told nTracks tracks; sent only when the figure changes.
    void ShowCount(std::uint64_t nTracks);
    // The run has ended: the button is as before it.
    void Clear();

private:
    void Send(bool bVisible, std::uint64_t nTracks);

    QString m_strAppUri;
    std::optional<std::uint64_t> m_nShown;
};

#pragma once
// The file manager of a freedesktop.org desktop, asked over the session bus
// (org.freedesktop.FileManager1.ShowItems) to show files selected. Nautilus, Dolphin,
// Nemo, Caja and Thunar answer it.

#include "platform/file_manager.h"

namespace tessadex::qt {

class DBusFileManager : public platform::FileManager {
public:
    // Answers false when there is no session bus, no file manager on it, or it
    // answers with an error; waits at most a few seconds for the answer.
    bool showItems(const std::vector<std::filesystem::path>& files) override;
};

} // namespace tessadex::qt

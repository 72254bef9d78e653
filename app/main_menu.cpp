/*
 * Builds the main menu afresh on each call as nested plain values, where each command pairs a
 * title with an action name and a key and separators split the groups.
 */
#include "app/main_menu.h"

namespace tessadex {

platform::MainMenu makeMainMenu() {
    using Item = platform::MainMenuItem;
    // Undo and Redo differ only in the case of their key.
    return {
        {"",
         {
             Item{"Hide Tessadex", "hide:", "h"},
             Item::separatorItem(),
             Item{"Quit Tessadex", "terminate:", "q"},
         }},
        {"Edit",
         {
             Item{"Undo", "undo:", "z"},
             Item{"Redo", "redo:", "Z"},
             Item::separatorItem(),
             Item{"Cut", "cut:", "x"},
             Item{"Copy", "copy:", "c"},
             Item{"Paste", "paste:", "v"},
             Item{"Select All", "selectAll:", "a"},
         }},
        {"Window",
         {
             Item{"Close", "performClose:", "w"},
             Item{"Minimise", "performMiniaturize:", "m"},
         }},
    };
}

} // namespace tessadex

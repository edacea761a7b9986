#pragma once
// The data folder that the world clock and the wall clock share in the user's Documents, and the
// one-off move of the old shared data folder into it, which both programs make at their start.
#include <string>

namespace tn_dataFolder {

// "Corvath/Tarnwell/Globe/" in the user's Documents folder (the environment object's when it
// exists), with a trailing separator.
[[nodiscard]] std::string dataFolder();
// The old shared data folder: "Tarnwell/globe/" in the common data folder.
[[nodiscard]] std::string oldDataFolder();
// When the old shared folder exists: makes the data folder, moves every file of the old folder into
// it under the same name (copied, then deleted; a file whose copy fails stays where it is, and is
// logged) and removes the old folder when it is empty. Then the folder "Tarnwell" of the common
// data folder, when it is there and empty, is removed too. Needs the environment object.
void moveOldDataFolder();

} // namespace tn_dataFolder

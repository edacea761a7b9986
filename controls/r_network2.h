#pragma once
// Drives and access rights for the file pickers and folder views. There is no network
// neighbourhood here: no computers or shares are listed, only the drives, which are "/" and the
// mount points of the other mounted device-backed file systems.
#include "r_base.h"

#include <cstdint>
#include <memory>
#include <string>

// ---- TnetMan ----
// A hidden control holding the lists of computers, their shares and the ready drives.
class TnetMan : public TKXcontrol {
    KX_CLASS(TnetMan, r_network2)
  public:
    explicit TnetMan(TComponent* aowner);
    ~TnetMan() override;
    // Rebuilds the three lists.
    void refresh();
    // The ready drive roots, each with a trailing '/'; the list stays as it was when the system
    // lists none.
    void GetDriveLetters(TStrings* drivelist);

    std::string name; // this computer's name
    std::unique_ptr<TStringList> shares;
    std::unique_ptr<TStringList> computers;
    std::unique_ptr<TStringList> drives;
};

// The computer's host name.
[[nodiscard]] std::string ComputerName();
// desiredAccess when the process may use the file or folder so, else 0.
[[nodiscard]] uint32_t CheckFileAccess(const std::string& filename, uint32_t desiredAccess);
[[nodiscard]] bool ReadAccess(const std::string& filename);
[[nodiscard]] bool WriteAccess(const std::string& filename);

extern TnetMan* netman;

void r_network2_initialization();
void r_network2_finalization();

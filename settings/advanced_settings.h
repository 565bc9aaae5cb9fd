#pragma once
// The advanced settings: the dialog TForm7 over the per-user registry key
// (Software\zaviknodraclient) and the session's settings mirrors, which the
// rest of the client reads.
//
//   creation  every instance loads the stored settings into its controls and
//             the mirrors, and registers or releases the line-change hotkey;
//             the instance of the start order does only that
//   show      N15 (main menu) and N16 (tray menu) each open a fresh instance:
//             load, captions for the language, the line-change groups hidden
//             unless the service allows line changes, the four option groups
//             greyed while a link is up, then modal
//   OK        the DNS choice is stored first (a switch back to the machine's
//             own servers while the client's list is in force puts them back
//             at once); then the intervals are checked, and only when they
//             pass are the hotkey, line-change and redial blocks stored and
//             applied
//   Cancel    closes; the mirrors and the hotkey keep what the creation loaded
//
// Registry steps run in guarded blocks: an error (a refused store, a value
// of another type) ends its block only and is logged, never shown.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "session/context.h"
#include "session/subsystem.h"
#include "steering/traffic_steering.h"
#include "ui/forms.h"

namespace zavik::settings {

// How the settings reach the line-change hotkey (its owner wires them).
// Null hooks do nothing; a null `available` means hotkeys are available.
struct HotkeyHooks {
  std::function<void(std::uint16_t key)> setHotKey;  // register the key (SetHotKeyClick)
  std::function<void()> release;                     // release the registered key
  std::function<bool()> available;                   // false: the system has no global hotkeys
};

class AdvancedSettings : public session::Subsystem {
 public:
  AdvancedSettings(Context& ctx, steering::TrafficSteering& steering) : ctx_(ctx), steering_(steering) {}

  void setHotkeyHooks(HotkeyHooks hooks) { hooks_ = std::move(hooks); }

  // N15 and N16.
  void attach() override;
  void detach() override;
  // The TForm7 of the start order: its creation load.
  void windowCreated(ui::Window& window) override;

  // A fresh dialog, loaded, shown modally and released once it has closed.
  void showSettings();
  // The dialog being shown (_frmunit7), else null.
  ui::SettingsForm* settingsForm() { return frmunit7_; }

  // The dialog's handlers, public so that frontends and tests reach them.
  // FormCreate loads the store into the dialog and the mirrors; prepare sets
  // its texts and show rules and wires its buttons.
  void FormCreate(ui::SettingsForm& form);
  void prepare(ui::SettingsForm& form);
  void sButton1Click(ui::SettingsForm& form);  // OK
  void sButton2Click(ui::SettingsForm& form);  // Cancel

 private:
  // Runs one block of registry steps; an error ends the block (logged).
  void guarded(std::string_view what, const std::function<void()>& block);
  bool hotkeysAvailable() const { return !hooks_.available || hooks_.available(); }
  // Registers the key of the combo's name (nothing for an unknown name), or
  // releases the hotkey.
  void applyHotkey(const ui::SettingsForm& form);
  // Each block's session mirrors from the dialog's boxes, as the load and
  // OK set them (the hotkey registered or released with its block).
  void mirrorHotkey(const ui::SettingsForm& form);
  void mirrorLineChange(const ui::SettingsForm& form);
  void mirrorRedial(const ui::SettingsForm& form);
  void mirrorOther(const ui::SettingsForm& form);
  // The message box of the dialog (warning icon).
  void warn(std::string_view zh, std::string_view en);
  // The first failed interval check, with its message; false when one failed.
  bool intervalsAccepted(const ui::SettingsForm& form);

  Context& ctx_;
  steering::TrafficSteering& steering_;
  HotkeyHooks hooks_;
  ui::SettingsForm* frmunit7_ = nullptr;
};

}  // namespace zavik::settings

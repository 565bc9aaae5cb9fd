#pragma once
// The line browser of the main window: the area combo AreaTxt2, the line
// combo IPAddrTxt (its text is the current line), the line tree vt1, the
// search box and the refresh command, all filled from the catalogue
// document in the session (vpnlistini) and kept in step with each other.
//
// Handlers keep the main window's names. A line entry whose mode-2 flag is
// not an integer stops a tree fill at that entry; the rows made before it
// stay, the error is shown (except during the start-up fill, which ignores it)
// and the line combo still lists the area's lines, so it never shows the lines
// of another area.
#include <optional>
#include <string>
#include <vector>

#include "catalogue/line_paint.h"
#include "service/hosts.h"
#include "session/context.h"
#include "session/subsystem.h"
#include "ui/line_tree.h"

namespace zavik::catalogue {

class LineBrowser : public session::Subsystem {
 public:
  // The hosts serve the refresh request; both references must outlive this.
  LineBrowser(Context& ctx, const service::ServiceHosts& hosts);

  // Connects the handlers to the controls: AreaTxt2 change, the search button
  // and Enter in the search box, the refresh menu item, header clicks, row
  // clicks and double clicks. Enter in vt1 and IPAddrTxt, the pop-up menu's
  // connect and test items and the clipboard item belong to other subsystems.
  void attach() override;
  void detach() override;
  // The main window's set-up fills the lists (loadareas); should that fail,
  // the first area is selected and filled.
  void mainWindowShown() override;

  // Area fill: the lines of the chosen area, in catalogue order.
  void AreaTxt2Change();
  // Search: the lines of the area whose names contain linenametxt's text.
  void linenamesearchClick();
  void linenametxtKeyPress(char key);
  // Start-up: areas, the saved choice from the registry, the tree. Errors of
  // the saved choice and of the fill are absorbed; it does not throw.
  void loadareas();
  // Refresh: the catalogue again from the service.
  void N14Click();
  // A row becomes the current line (a double click does not connect).
  void vt1Click();
  void vt1DblClick() { vt1Click(); }
  // A header click sorts by that column and toggles the direction.
  void vt1HeaderClick(int column);

  // The tree's comparison of two rows for the current sort column and
  // direction: never 0 (equal keys give -1 ascending, +1 descending). The tree
  // sorts by the equivalent stable strict ordering (LineTree::sort).
  int vt1CompareNodes(const ps& p, const ps& q) const;
  static const std::string& vt1GetText(const ps& row, int column) { return ui::LineTree::cellText(row, column); }
  // Painting of a cell of a row; see line_paint.h.
  CellPaint vt1DrawText(ui::LineTree::Handle row, int column) const;

 private:
  enum class FillErrors { Report, Ignore };
  struct FillResult {
    bool listed = false;               // the area has entries
    std::optional<std::string> error;  // the entry error that stopped the fill
  };
  // The tree part of a fill: clears the tree and adds a row for every entry
  // of the area of AreaTxt2 with a value whose name contains filter (all when
  // filter is empty).
  FillResult fillTree(const std::string& filter);
  // Tree and line combo for the area of AreaTxt2; a search keeps its text.
  void areaFill(const std::string& filter, bool search, FillErrors errors);
  // Fills are refused while the batch test runs, with a message.
  bool refusedWhileTesting();
  // The area list, then the area and line saved at the last close (shared by
  // the start-up and the refresh).
  void restoreChoice();
  void selectLine(const std::string& name);
  // The line names of the selected area (none when no area is selected).
  std::vector<std::string> linesOfSelectedArea() const;
  std::string currentLineLabel() const;

  Context& ctx_;
  const service::ServiceHosts& hosts_;
};

}  // namespace zavik::catalogue

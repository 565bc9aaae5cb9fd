#pragma once
// The simple controls of the client's windows.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/control.h"

namespace zavik::ui {

class Label : public Control {
 public:
  explicit Label(std::string name, std::string caption = {})
      : Control(std::move(name)), caption_(std::move(caption)) {}
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { set(caption_, std::move(c)); }
  Color fontColor() const { return fontColor_; }
  void setFontColor(Color c) { set(fontColor_, c); }

 private:
  std::string caption_;
  Color fontColor_ = clWindowText;
};

class Button : public Control {
 public:
  explicit Button(std::string name, std::string caption = {})
      : Control(std::move(name)), caption_(std::move(caption)) {}
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { set(caption_, std::move(c)); }
  std::function<void()> onClick;
  // A user's click: ignored while the button is disabled or hidden.
  void click() {
    if (enabled() && visible() && onClick) onClick();
  }

 private:
  std::string caption_;
};

class CheckBox : public Control {
 public:
  explicit CheckBox(std::string name, std::string caption = {})
      : Control(std::move(name)), caption_(std::move(caption)) {}
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { set(caption_, std::move(c)); }
  bool checked() const { return checked_; }
  void setChecked(bool c) { set(checked_, c); }
  std::function<void()> onClick;
  // A user's click toggles the box, then runs the handler.
  void click() {
    if (!enabled() || !visible()) return;
    setChecked(!checked_);
    if (onClick) onClick();
  }

 private:
  std::string caption_;
  bool checked_ = false;
};

class RadioButton : public Control {
 public:
  explicit RadioButton(std::string name, std::string caption = {})
      : Control(std::move(name)), caption_(std::move(caption)) {}
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { set(caption_, std::move(c)); }
  bool checked() const { return checked_; }
  // Checking a button of a group unchecks the others, as the user sees it.
  void setChecked(bool c) {
    if (c)
      for (RadioButton* other : group_)
        if (other != this) other->set(other->checked_, false);
    set(checked_, c);
  }
  // The buttons that exclude each other (the window sets it on each member).
  void setGroup(std::vector<RadioButton*> group) { group_ = std::move(group); }
  std::function<void()> onClick;
  void click() {
    if (!enabled() || !visible()) return;
    setChecked(true);
    if (onClick) onClick();
  }

 private:
  std::string caption_;
  bool checked_ = false;
  std::vector<RadioButton*> group_;
};

// A single-line edit. onKeyPress sees every character typed (13 for Enter).
class Edit : public Control {
 public:
  explicit Edit(std::string name, std::string text = {})
      : Control(std::move(name)), text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  void setText(std::string t) { set(text_, std::move(t)); }
  bool password() const { return password_; }
  void setPassword(bool p) { set(password_, p); }
  std::function<void(char)> onKeyPress;
  void keyPress(char key) {
    if (onKeyPress) onKeyPress(key);
  }

 private:
  std::string text_;
  bool password_ = false;
};

// A drop-down list: items, the selected index (-1 none) and the shown text,
// which is the selected item's text and empty when nothing is selected.
// setItemIndex is a programmatic change and runs no handler; select() is a
// user's choice and runs onChange.
class ComboBox : public Control {
 public:
  explicit ComboBox(std::string name, std::vector<std::string> items = {})
      : Control(std::move(name)), items_(std::move(items)) {}
  const std::vector<std::string>& items() const { return items_; }
  int count() const { return static_cast<int>(items_.size()); }
  void setItems(std::vector<std::string> items) {
    items_ = std::move(items);
    itemIndex_ = -1;
    changed();
  }
  void addItem(std::string item) {
    items_.push_back(std::move(item));
    changed();
  }
  void clear() { setItems({}); }
  int itemIndex() const { return itemIndex_; }
  // An index outside the items selects nothing.
  void setItemIndex(int index) {
    set(itemIndex_, (index >= 0 && index < count()) ? index : -1);
  }
  std::string text() const { return itemIndex_ >= 0 ? items_[static_cast<size_t>(itemIndex_)] : std::string(); }
  // Index of the first item with exactly this text, or -1.
  int indexOf(const std::string& item) const {
    for (int i = 0; i < count(); ++i)
      if (items_[static_cast<size_t>(i)] == item) return i;
    return -1;
  }
  // Replaces the text of one item (language changes rename items in place).
  void setItemText(int index, std::string text) {
    if (index < 0 || index >= count()) return;
    set(items_[static_cast<size_t>(index)], std::move(text));
  }

  std::function<void()> onChange;
  std::function<void()> onDblClick;
  // A key typed while the combo has the focus (13 for Enter).
  std::function<void(char)> onKeyPress;
  void keyPress(char key) {
    if (onKeyPress) onKeyPress(key);
  }
  void select(int index) {
    setItemIndex(index);
    if (onChange) onChange();
  }
  void dblClick() {
    if (onDblClick) onDblClick();
  }

 private:
  std::vector<std::string> items_;
  int itemIndex_ = -1;
};

// A captioned frame around a group of controls. The window owns the
// controls; hiding the frame hides what it holds.
class GroupBox : public Control {
 public:
  explicit GroupBox(std::string name, std::string caption = {})
      : Control(std::move(name)), caption_(std::move(caption)) {}
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { set(caption_, std::move(c)); }

 private:
  std::string caption_;
};

class StatusBar : public Control {
 public:
  StatusBar(std::string name, int panels) : Control(std::move(name)), panels_(static_cast<size_t>(panels)) {}
  int panelCount() const { return static_cast<int>(panels_.size()); }
  const std::string& panel(int i) const { return panels_.at(static_cast<size_t>(i)); }
  void setPanel(int i, std::string text) { set(panels_.at(static_cast<size_t>(i)), std::move(text)); }

 private:
  std::vector<std::string> panels_;
};

// A tab page of a page control.
class TabSheet : public Control {
 public:
  explicit TabSheet(std::string name, std::string caption = {})
      : Control(std::move(name)), caption_(std::move(caption)) {}
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { set(caption_, std::move(c)); }
  // Which image of the page control's image list the tab shows (-1 none).
  int imageIndex() const { return imageIndex_; }
  void setImageIndex(int i) { set(imageIndex_, i); }
  // The mouse moved over the page.
  std::function<void()> onMouseMove;
  void mouseMove() {
    if (onMouseMove) onMouseMove();
  }

 private:
  std::string caption_;
  int imageIndex_ = -1;
};

class PageControl : public Control {
 public:
  PageControl(std::string name, std::vector<TabSheet*> pages)
      : Control(std::move(name)), pages_(std::move(pages)) {}
  int pageCount() const { return static_cast<int>(pages_.size()); }
  TabSheet& page(int i) const { return *pages_.at(static_cast<size_t>(i)); }
  int activePage() const { return active_; }
  // A programmatic change: no handler runs.
  void setActivePage(int i) {
    if (i >= 0 && i < pageCount()) set(active_, i);
  }
  // The user picked a tab.
  std::function<void()> onChange;
  void selectPage(int i) {
    if (i < 0 || i >= pageCount() || i == active_) return;
    setActivePage(i);
    if (onChange) onChange();
  }
  Color color() const { return color_; }
  void setColor(Color c) { set(color_, c); }

 private:
  std::vector<TabSheet*> pages_;
  int active_ = 0;
  Color color_ = 0;
};

class MenuItem : public Control {
 public:
  explicit MenuItem(std::string name, std::string caption = {}, bool visible = true)
      : Control(std::move(name)), caption_(std::move(caption)) {
    setVisible(visible);
  }
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { set(caption_, std::move(c)); }
  // Submenu items, in order (owned by the window).
  std::vector<MenuItem*> items;
  std::function<void()> onClick;
  void click() {
    if (enabled() && onClick) onClick();
  }

 private:
  std::string caption_;
};

// An embedded browser view: the address it is asked to show.
class WebView : public Control {
 public:
  explicit WebView(std::string name) : Control(std::move(name)) {}
  const std::string& url() const { return url_; }
  void navigate(std::string url) {
    url_ = std::move(url);
    changed();
  }
  // Called by the frontend after every completed navigation.
  std::function<void(const std::string&)> onNavigateComplete;
  // A completed navigation with the character set the page declared
  // (e.g. "GBK", "UTF-8"; empty when unknown), which onNavigateComplete
  // reads from pageCharset().
  void navigationCompleted(const std::string& url, std::string charset) {
    pageCharset_ = std::move(charset);
    if (onNavigateComplete) onNavigateComplete(url);
  }
  const std::string& pageCharset() const { return pageCharset_; }

 private:
  std::string url_;
  std::string pageCharset_;
};

// The tray icon: enabled flag and hint; balloons and minimising go through the UI host.
class TrayIcon : public Control {
 public:
  explicit TrayIcon(std::string name) : Control(std::move(name)) { setEnabled(false); }
  std::function<void()> onLeftClick;
};

}  // namespace zavik::ui

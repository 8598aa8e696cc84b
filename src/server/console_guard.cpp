#include "server/console_guard.hpp"

#include <algorithm>

namespace tessavaron::server {

void ConsoleGuard::presentation_started() {
  console_ends_ = 0;
  audience_ends_ = 0;
}

void ConsoleGuard::ask(Clock::time_point now, GuardActions& actions) {
  ++asked_;
  asked_at_ = now;
  actions.push_back(GuardAction::Ask);
}

KeyOwner ConsoleGuard::key(Clock::time_point now, GuardActions& actions) {
  if (page_ == Page::Other) {
    return KeyOwner::Page;
  }
  if (typing_) {
    // The answer tells whether the text field still has the focus.
    if (asked_ == answered_) {
      ask(now, actions);
    }
    return KeyOwner::Page;
  }
  if (page_ == Page::Console && !stalled_ && asked_ > answered_ &&
      now - asked_at_ >= KEY_ANSWER_WAIT) {
    stalled_ = true;
  }
  if (page_ == Page::Loading || stalled_) {
    moved_without_console_ = true;
    return KeyOwner::Program;
  }
  // The answer to a question asked after the key shows the page is still there to take it.
  if (asked_ == answered_) {
    ask(now, actions);
  }
  return KeyOwner::Page;
}

GuardActions ConsoleGuard::answered(std::uint64_t question) {
  GuardActions actions;
  answered_ = std::max(answered_, question);
  if (answered_ < asked_) {
    return actions;
  }
  stalled_ = false;
  if (bar_shown_) {
    bar_shown_ = false;
    actions.push_back(GuardAction::HideBar);
  }
  if (moved_without_console_ && page_ == Page::Console) {
    moved_without_console_ = false;
    actions.push_back(GuardAction::TellConsoleSlide);
  }
  return actions;
}

GuardActions ConsoleGuard::tick(Clock::time_point now) {
  GuardActions actions;
  if (asked_ > answered_) {
    if (page_ == Page::Console && !bar_shown_ && now - asked_at_ >= STALLED_BAR_WAIT) {
      bar_shown_ = true;
      actions.push_back(GuardAction::ShowStalledBar);
    }
  } else if (now - asked_at_ >= ASK_PERIOD) {
    ask(now, actions);
  }
  return actions;
}

GuardActions ConsoleGuard::responsive_changed(bool responsive, Clock::time_point now) {
  GuardActions actions;
  if (responsive || page_ != Page::Console) {
    return actions;
  }
  stalled_ = true;
  // The bar's wait runs from a question the page has not answered.
  if (asked_ == answered_) {
    ask(now, actions);
  }
  return actions;
}

GuardActions ConsoleGuard::console_report(bool listening, bool typing) {
  GuardActions actions;
  typing_ = typing;
  if (!listening) {
    if (page_ == Page::Console) {
      page_ = Page::Other;
    }
    return actions;
  }
  if (page_ != Page::Console) {
    // A console the program loaded is told the session's slide whatever happened meanwhile: its
    // address holds the slide of the moment it was asked for.
    const bool loaded = page_ == Page::Loading;
    page_ = Page::Console;
    if (moved_without_console_ || loaded) {
      moved_without_console_ = false;
      actions.push_back(GuardAction::TellConsoleSlide);
    }
  }
  return actions;
}

void ConsoleGuard::page_replaced() {
  typing_ = false;
  if (page_ == Page::Console) {
    page_ = Page::Other;
  }
}

void ConsoleGuard::load(GuardAction how, GuardActions& actions) {
  // Questions to the page that is gone are answered by nobody: the new page is asked afresh.
  answered_ = asked_;
  stalled_ = false;
  typing_ = false;
  if (bar_shown_) {
    bar_shown_ = false;
    actions.push_back(GuardAction::HideBar);
  }
  page_ = how == GuardAction::ShowLibrary ? Page::Other : Page::Loading;
  actions.push_back(how);
}

GuardActions ConsoleGuard::page_ended(WatchedPage page, StageMode console_mode) {
  GuardActions actions;
  if (page == WatchedPage::Audience) {
    ++audience_ends_;
    actions.push_back(audience_ends_ >= 2 ? GuardAction::EmptyAudience : GuardAction::LoadAudience);
    return actions;
  }
  ++console_ends_;
  if (console_mode == StageMode::SlidePages) {
    load(GuardAction::ShowLibrary, actions);
  } else if (console_ends_ >= 2) {
    load(GuardAction::LoadConsoleWithoutScripts, actions);
  } else {
    load(GuardAction::LoadConsole, actions);
  }
  return actions;
}

GuardActions ConsoleGuard::reload_chosen() {
  GuardActions actions;
  load(GuardAction::LoadConsoleWithoutScripts, actions);
  return actions;
}

}  // namespace tessavaron::server

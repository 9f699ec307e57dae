// How a failure that ends an action reaches the user: a silent abort shows nothing;
// any other failure opens the failure message box with the application title as its
// caption and the message by the full-stop rule. A login the REST API refused is told
// in the user's words, naming the settings to check.
#pragma once

#include <QString>
#include <exception>

#include "window_seams.h"

class QWidget;

namespace consulta {

// To be called inside a catch block: shows the failure being handled.
void ShowCurrentFailure(const WindowSeams& seams, QWidget* owner);

// Runs the action; a failure leaving it is shown, never thrown further.
template <typename Action>
void RunShowingFailures(const WindowSeams& seams, QWidget* owner, Action&& action) {
  try {
    action();
  } catch (...) {
    ShowCurrentFailure(seams, owner);
  }
}

}  // namespace consulta

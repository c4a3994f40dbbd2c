// The wizard's ISetupSystem: the Linux machine side, with message boxes, Yes/No questions
// and the status window for the person's side.
#pragma once

#include "LinuxSetupSystem.h"
#include "Tfo_status.h"

namespace qv::setup {

class CQtSetupSystem : public CLinuxSetupSystem {
  public:
    void ShowMessage(const std::string& text) override;
    bool Ask(Question question, const std::string& text) override;
    void ShowStatus(const std::string& text) override;
    void HideStatus() override;

  private:
    Tfo_status fo_status_;
};

}  // namespace qv::setup

// Tfo_status: the small always-on-top window with one centred line of installation progress.
#pragma once

#include <QLabel>
#include <QWidget>

namespace qv::setup {

class Tfo_status : public QWidget {
    Q_OBJECT
  public:
    explicit Tfo_status(QWidget* parent = nullptr);

    // Shows the window with the text, painted at once (the installation keeps the event loop).
    void ShowText(const QString& text);

    QLabel* l_status;
};

}  // namespace qv::setup

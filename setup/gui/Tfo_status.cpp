// The status window of the installation.
#include "Tfo_status.h"

#include <QApplication>
#include <QVBoxLayout>

#include "SetupTexts.h"

namespace qv::setup {

Tfo_status::Tfo_status(QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(kTextCaption);
    l_status = new QLabel(this);
    l_status->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(l_status);
    setFixedSize(420, 80);
}

void Tfo_status::ShowText(const QString& text) {
    l_status->setText(text);
    show();
    raise();
    QApplication::processEvents();
}

}  // namespace qv::setup

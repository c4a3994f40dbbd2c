// The status window of the installation.
#include "Tfo_status.h"

#include <QApplication>
#include <QVBoxLayout>

#include "SetupTexts.h"

namespace qv::setup {

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 80;

}  // namespace

Tfo_status::Tfo_status(QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(kTextCaption);
    l_status = new QLabel(this);
    l_status->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(l_status);
    setFixedSize(kWidth, kHeight);
}

void Tfo_status::ShowText(const QString& text) {
    // Several lines (the installation check's) are read line by line: left-aligned, in a
    // window that grows to hold them and that the person closes when done.
    const bool lines = text.contains('\n');
    l_status->setAlignment(lines ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    l_status->setText(text);
    setWindowFlag(Qt::WindowCloseButtonHint, lines);
    setFixedSize(lines ? layout()->sizeHint().expandedTo(QSize(kWidth, kHeight))
                       : QSize(kWidth, kHeight));
    show();
    raise();
    QApplication::processEvents();
}

}  // namespace qv::setup

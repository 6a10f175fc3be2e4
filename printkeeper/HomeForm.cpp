/*
 * Builds the start page: a logo, a large title and three picture buttons. Each button emits
 * SgnChangeForm with the number of a tool page for the owner to switch to: 3 for network, 2 for
 * cleaning, 1 for alignment.
 */
#include "HomeForm.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

// The height that keeps a picture's aspect ratio at `width`.
int pictureHeightAt(const QPixmap& picture, int width)
{
    // A null or zero-height picture gives 0 instead of dividing by zero; a 400×100 picture at
    // width 60 gives 60 / 4 = 15.
    if (picture.isNull() || picture.height() == 0)
        return 0;
    const float ratio = float(picture.width()) / float(picture.height());
    return int(float(width) / ratio);
}

} // namespace

HomeForm::HomeForm(QWidget* parent) : QWidget(parent)
{
    resize(400, 455);
    const QPixmap logo(QStringLiteral("://Resource/vemo.png"));
    m_pLabelLogo = new QLabel(this);
    m_pLabelLogo->setGeometry(20, 20, 60, pictureHeightAt(logo, 60));
    m_pLabelLogo->setPixmap(logo);
    m_pLabelLogo->setScaledContents(true);
    m_pLabelLogo->setAlignment(Qt::AlignCenter);

    m_pLabelTitle = new QLabel(QStringLiteral("喷墨打印工具"), this);
    // 18 points at 96 dpi, in pixels so that a desktop of another font
    // resolution keeps the title within the page.
    QFont font = m_pLabelTitle->font();
    font.setPixelSize(24);
    m_pLabelTitle->setFont(font);
    m_pLabelTitle->move(200, 35);
    // Resizing after the font change makes the label wide enough for the larger text.
    m_pLabelTitle->adjustSize();

    // The three buttons stack 80 px apart from y 120.
    m_pButtonNet = MakeButton(QStringLiteral("button_net.png"), 120);
    m_pButtonClean = MakeButton(QStringLiteral("button_clean.png"), 200);
    m_pButtonAlignment = MakeButton(QStringLiteral("button_alignment.png"), 280);
    connect(m_pButtonNet, &QPushButton::clicked, this, &HomeForm::OnButtonNetFormClicked);
    connect(m_pButtonClean, &QPushButton::clicked, this, &HomeForm::OnButtonCleanFormClicked);
    connect(m_pButtonAlignment, &QPushButton::clicked, this,
            &HomeForm::OnButtonAlignmentFormClicked);
}

QPushButton* HomeForm::MakeButton(const QString& picture, int y)
{
    const QString path = QStringLiteral("://Resource/") + picture;
    auto* button = new QPushButton(this);
    // 200 px wide and centred, so x is 100 on the 400 px page; the height follows the picture's
    // aspect ratio.
    button->setGeometry((width() - 200) / 2, y, 200, pictureHeightAt(QPixmap(path), 200));
    // The border image stretches the picture over the whole button face.
    button->setStyleSheet(QStringLiteral("QPushButton{border-image: url(%1);}").arg(path));
    return button;
}

void HomeForm::OnButtonNetFormClicked()
{
    emit SgnChangeForm(3);
}

void HomeForm::OnButtonCleanFormClicked()
{
    emit SgnChangeForm(2);
}

void HomeForm::OnButtonAlignmentFormClicked()
{
    emit SgnChangeForm(1);
}

// The start page: the maker's logo, the title and one button per tool page.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

class HomeForm : public QWidget {
    Q_OBJECT
public:
    explicit HomeForm(QWidget* parent = nullptr);

signals:
    void SgnChangeForm(int index);

public slots:
    void OnButtonNetFormClicked();
    void OnButtonCleanFormClicked();
    void OnButtonAlignmentFormClicked();

private:
    QPushButton* MakeButton(const QString& picture, int y);

    QLabel* m_pLabelLogo = nullptr;
    QLabel* m_pLabelTitle = nullptr;
    QPushButton* m_pButtonNet = nullptr;
    QPushButton* m_pButtonClean = nullptr;
    QPushButton* m_pButtonAlignment = nullptr;
};

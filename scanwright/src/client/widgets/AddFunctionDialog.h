// The manual crop dialog: the page in a preview pane with the crop overlay;
// Save hands back the rectangle in page pixels.
#pragma once

#include <QDialog>
#include <QRect>

#include <memory>

class BgWidget;
namespace Ui {
class AddFunctionDialog;
}

class AddFunctionDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddFunctionDialog(QWidget* parent = nullptr);
    ~AddFunctionDialog() override;

    // Overlay pixels to page pixels, the rates being overlay pixels per page pixel.
    static QRect toPageRect(const QRect& overlay, double widthRate, double heightRate);
    // Page pixels to overlay pixels, for the rectangle the dialog starts with.
    static QRect toOverlayRect(const QRect& page, double widthRate, double heightRate);

    BgWidget* bgWidget;
    double widthRate = 1.0;
    double heightRate = 1.0;
    bool saved = false;

signals:
    void addFunctionDialogSaved(QRect pageRect);
    void closeWithoutSave(int unused);

private slots:
    void on_AddFunction_SaveBtn_clicked();
    void on_ADDfunction_CancelBtn_clicked();

private:
    std::unique_ptr<Ui::AddFunctionDialog> ui;
};

// The detail viewer: thumbnails on the left, the selected page large on the
// right with zoom and rotate buttons.
#pragma once

#include <QDialog>
#include <QImage>

#include <memory>

class ImageView;
class PreviewWidget;
class QLayout;
namespace Ui {
class ImgDetailWidget;
}

class ImgDetailWidget : public QDialog {
    Q_OBJECT
public:
    explicit ImgDetailWidget(QWidget* parent = nullptr);
    ~ImgDetailWidget() override;

    QLayout* getListLayout() const;
    ImageView* getImageView() const;
    void setBigImg(QImage image);

    int currentIndex = 0;
    std::unique_ptr<Ui::ImgDetailWidget> ui;

signals:
    void previewWidgetChanged(PreviewWidget* selected);
    void roat90(int index);

public slots:
    void manageScrollstuff(PreviewWidget* selected);
    void changeBGImg(QImage image);
    void setRoatState(bool shown);
    void on_scaleUp_clicked();
    void on_scalDown_clicked();
    void on_roat90_clicked();
};

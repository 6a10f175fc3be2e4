// The application-wide style sheet; images are resources under ":/new/resource/".
#include "startup/AppStartup.h"

namespace {

// A push button drawn from an image, with its hover image.
QString imageButton(const char* name, const char* image, const char* extra = "border:none;")
{
    // The hover image's name comes from the image name: "left_btn.png" becomes "left_btn", then
    // "left_btn_hover.png". chop(4) assumes a four-character extension.
    QString base = QString(image);
    base.chop(4); // ".png"
    // `extra` is inserted straight before background-image, so any non-empty value must end with
    // ";". The multi-argument arg fills %1 to %4 in one pass, so a "%" inside a value is never
    // substituted again.
    return QString("QPushButton#%1{%2background-image:url(:/new/resource/%3);"
                   "background-repeat:no-repeat;background-position:center;}\n"
                   "QPushButton#%1:hover{background-image:url(:/new/resource/%4_hover.png);}\n")
        .arg(name, extra, image, base);
}

} // namespace

// Builds the whole application sheet: a fixed block of general rules, then one pair of normal and
// hover rules for each image button. Each button rule uses an object-name selector, which is more
// specific than the plain QPushButton rule, so it overrides that rule's gradient and colours where
// they conflict.
QString appStyleSheet()
{
    // A raw string, so the quotes, parentheses and colons of the rules need no escaping.
    // VemoCombobox, BgWidget and MyLabel are matched by class name, and the spin boxes' arrow
    // buttons are hidden by giving them zero width.
    QString sheet = R"css(
QComboBox{height:20px;border:1px solid rgb(180,180,180);margin-top:1px;
 background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 rgb(253,253,253),stop:1 rgb(203,203,203));
 color:rgb(80,80,80);selection-background-color:rgb(153,153,153);selection-color:white;}
QComboBox:hover{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 rgb(153,153,153),stop:1 rgb(60,60,60));
 color:white;}
QComboBox:editable{background:white;color:black;}
QComboBox::drop-down{border:none;}
QComboBox::down-arrow{image:url(:/new/resource/combo_btn.png);}
QComboBox::down-arrow:hover{image:url(:/new/resource/combo_btn_hover.png);}
VemoCombobox QAbstractItemView::item{background:white;color:rgb(80,80,80);}
VemoCombobox QAbstractItemView::item:hover{background:rgb(153,153,153);color:white;}
QPushButton{border:none;
 background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 rgb(253,253,253),stop:1 rgb(203,203,203));
 color:rgb(80,80,80);}
QPushButton:hover{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 rgb(153,153,153),stop:1 rgb(60,60,60));
 color:white;}
QWidget#wgt_advancedSettings{background:white;}
QWidget#wgt_commonTitle{background:rgb(46,38,36);}
BgWidget{border:1px solid rgb(219,220,220);}
QSpinBox,QDoubleSpinBox{border:1px solid #242424;}
QSpinBox::up-button,QSpinBox::down-button,QDoubleSpinBox::up-button,QDoubleSpinBox::down-button{width:0px;}
QSlider::handle:horizontal{image:url(:/new/resource/slider_btn.png);}
QSlider::handle:horizontal:hover{image:url(:/new/resource/slider_btn_hover.png);}
MyLabel{min-width:18px;max-width:18px;min-height:16px;max-height:16px;
 border-image:url(:/new/resource/removeAll_btn.png);}
MyLabel:hover{border-image:url(:/new/resource/removeAll_btn_hover.png);}
QDialog{background:white;border:1px solid black;}
QScrollBar:vertical{margin:18px 0px 18px 0px;background:white;}
QScrollBar::handle:vertical{border:1px solid gray;width:18px;max-height:48px;}
QScrollBar::sub-line:vertical{height:16px;border-bottom:1px solid gray;subcontrol-position:top;
 subcontrol-origin:margin;}
QScrollBar::add-line:vertical{height:16px;border-top:1px solid gray;subcontrol-position:bottom;
 subcontrol-origin:margin;}
QScrollBar::up-arrow:vertical{image:url(:/new/resource/up.png);}
QScrollBar::up-arrow:vertical:hover{image:url(:/new/resource/up_hover.png);}
QScrollBar::down-arrow:vertical{image:url(:/new/resource/down.png);}
QScrollBar::down-arrow:vertical:hover{image:url(:/new/resource/down_hover.png);}
QWidget#scrollAreaWidgetContents{background:gray;}
)css";
    // The first argument must equal the widget's objectName in its form; a name that matches no
    // widget styles nothing and gives no error.
    sheet += imageButton("turnLeftBtn", "left_btn.png");
    sheet += imageButton("turnRightBtn", "right_btn.png");
    sheet += imageButton("upperBtn", "move_up_btn.png");
    sheet += imageButton("downBtn", "move_down_btn.png");
    sheet += imageButton("delete_current_page_btn", "removeAll_btn.png");
    sheet += imageButton("addFunctionBtn", "addFunction_btn.png");
    sheet += imageButton("pb_ocr", "ocr_btn.png");
    sheet += imageButton("pb_ElimBorder", "elimBorder_btn.png");
    // With an empty `extra`, this button's rule sets only the image, repeat and position.
    sheet += imageButton("pb_changeBGAll", "changeBGALL_btn.png", "");
    // The transparent background keeps the general QPushButton gradient from showing behind the
    // zoom images.
    sheet += imageButton("scalDown", "zoom_out.png", "border:none;background-color:transparent;");
    sheet += imageButton("scaleUp", "zoom_in.png", "border:none;background-color:transparent;");
    sheet += imageButton("roat90", "roate90.png", "border:none;background-color:transparent;");
    // Written by hand because this button has no hover image, and imageButton would add a hover
    // rule for one.
    sheet += "QPushButton#pb_viewDetail{border:none;background-image:url(:/new/resource/viewDetail.png);"
             "background-repeat:no-repeat;background-position:center;}\n";
    return sheet;
}

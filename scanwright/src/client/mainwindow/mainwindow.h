// The one window of scanwright. Its operations are split by area:
// mainwindow.cpp (frame: construction, cover panel, close, tear-down) and
// mainwindow_discovery.cpp (scanner discovery).
#pragma once

#include "imageprcess/Libimageprocess.h"
#include "policy/profile.h"
#include "sdk/VemoScanSDK.h"

#include <QImage>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <sane/sane.h>

class BgWidget;
class PreviewWidget;
class QCloseEvent;
class QThread;
class QTimer;
class Ui_MainWindow;
class VemoCombBoxItem;
class VemoCombobox;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The last-operation record.
    struct Data {
        QString user;
        QString host;
        QString file;
        QString time;
        QString result;
        bool building = false;
    };

    // Install-root paths of the window.
    static const char* const kProfilePath;
    static const char* const kPrinterListPath;
    static const char* const kLogPath;
    static const char* const kTempDir;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    static MainWindow* _instancePtr;

    // Creates `path` empty when missing and opens it to every user (0777).
    static void chmodFileTo777(QString path);
    // Removes every file below `path`; the folders stay. False for an empty path.
    static bool DelDir(const QString& path);
    static std::string toLocalstdString(QString text);
    static QString toLocalQString(std::string text);

    Data genData(QString file, QString time, QString result);

    // The current state of the members shared with the other parts of the window.
    QString defaultFileRule;
    QString saveSuccessText;
    QString saveFailText;
    std::vector<std::string> saveTypes;
    std::vector<std::string> flatbedResolutions;
    std::vector<std::string> feederResolutions;
    std::vector<std::string> colorFormats;
    std::vector<std::string> scanSources;
    std::vector<std::string> policyRows;
    std::vector<std::string> paperTypes;
    std::vector<std::string> paperUnits;
    std::vector<std::string> qualities;
    QString errorTitle;
    std::vector<SANE_Device> vDevices;
    VemoScanSDK* pScanSDK = nullptr;
    tagSettingInfo info;
    VemoCombobox* policyCombo = nullptr;
    BgWidget* bgWidget = nullptr;
    vemo::Libimageprocess imageprocess;
    QStringList leftoverPageFiles;
    QString lastScannerName;
    int selectedIndex = -1;
    bool previewing = false;
    bool usePreviewArea = false;
    bool addingPolicy = false;
    bool hasADF = true;
    bool noScannerShown = false;
    bool multiPageFormat = false;
    bool saveSucceeded = false;
    bool continueAsked = false;
    double xScale = 0;
    double yScale = 0;
    int pageNumber = 1;
    Data lastOperation;
    Ui_MainWindow* ui = nullptr;
    int currentUnit = 0;
    vemo::profile profile;
    std::atomic<int64_t> printerListTime{0};
    std::atomic<bool> scanning{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> discovering{false};
    QThread* timerThread = nullptr;
    QTimer* deviceTimer = nullptr;
    QThread* ocrThread = nullptr;
    QTimer* ocrTimer = nullptr;

signals:
    void noScanneravilable();
    void sigStartFindDev();
    void sigStopFindDev();
    void sigGetDevices(int lastIndex);
    void callbackWasErr(int errCode);
    void loadPicSignal(QString fileName, int width, int height);
    void scanFinished();
    void closeDialog();
    void sigShowDealingDialog();
    void sigHideDealingDialog();
    void genOCRFinished();
    void changeBGImage(QImage image);
    void hideRoateButton(bool hide);
    void previewWidgetChanged(PreviewWidget* widget);
    void previewImageChanged(QImage image, int index);
    void bigImageChanged(QImage image, int index);

public slots:
    void initUIData();
    void initCoverWidget();
    void showDealingDialog();
    void hideDealingDialog();

    // Discovery.
    void onStartFindDev();
    void onGetDevices();
    void onStopFindDev();
    void setTipForCombox(int lastIndex);
    void noAvilableScanner();
    void on_cbx_scanners_currentIndexChanged(int index);
    void on_cbx_scanners_currentIndexChanged(const QString& name);

    // Presets and scan settings (mainwindow_presets.cpp).
    void on_combo_policy_indexChanged(int row);
    void removePolicy(VemoCombBoxItem* row);
    void on_cbx_scanSource_currentIndexChanged(int index);
    void on_cbx_resolution_currentIndexChanged(int index);
    void on_cbx_colorFormat_currentIndexChanged(int index);
    void on_cbx_saveType_currentIndexChanged(int index);

    // Advanced settings and paper size (mainwindow_advanced.cpp).
    void on_pb_advancedSettings_clicked();
    void on_btn_asConfirm_clicked();
    void on_btn_asCancel_clicked();
    void on_btn_asDefault_clicked();
    void on_cbx_as_paperType_currentIndexChanged(int index);
    void on_cbx_paperUnit_currentIndexChanged(int unit);
    void on_spx_paperWidth_valueChanged(double value);
    void on_spx_paperHeight_valueChanged(double value);
    void on_btn_selectSaveFilePath_clicked();

    // Scan control (mainwindow_scan.cpp).
    void on_pb_scan_clicked();
    void scan(int t);
    void scan();
    void scanPreview();
    void cancelScan();
    void on_pb_mainCancel_clicked();
    void on_btn_widget_imageProcess_scan_clicked();
    void onErrCallback(int errCode);
    void onScanPageCompleteCallback(QString fileName, int width, int height);
    void onScanPageProgressCallback(int progress);
    void onScanJobCompleteCallback();
    void loadPic(QString fileName, int width, int height);
    void scanFinishedslot();
    void dealwithErr(int errCode);

    // Result page (mainwindow_result.cpp).
    void showScanResultSlot();

public:
    void genScaningDialog();
    void genWaitingDialog();
    void genDealingDialog();
    void genKeepScaningDialog();

    // Run by deviceTimer on the timer thread.
    void onTimer();
    // Asks the GUI thread for a listing when the printer list's time changed
    // and neither a scan nor a listing is under way; true when it asked.
    bool checkPrinterList();

    // Presets.
    void setPolicy(vemo::policy_ptr preset);
    void toPolicy(vemo::policy_ptr preset, QString name);
    vemo::policy_ptr getLastPolicy();
    // Advanced page.
    void initAdvancePage();
    void saveAdvanceSetting();
    void setParperSize();
    // Scan control.
    void genSettingInfo();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void initVemosdk();
    void initUI();
    void initSignalAndSlot();
    void startDiscovery();
    void stopDiscovery();
    // The listing that onTimer asks the GUI thread for.
    void runListing();
    // Pages are listed that no save has taken yet.
    bool hasUnsavedPages();
    void initScanSignals();
    // Saves the preset named in the preset combo (the Scan button in the
    // add-preset mode).
    void addPolicy();
    // The crop rectangle from the top-left corner over w x h millimetres,
    // with the pane's size label showing that size.
    void placeCropRectangle(int widthMm, int heightMm);
    // The scanner's profile entry named by the scanner combo.
    vemo::scanner_ptr currentScannerEntry();
};

class QComboBox;
// Clears `box` and inserts `texts` (local 8-bit encoding) in order.
void fill_combox(QComboBox* box, std::vector<std::string> texts);

#pragma once
#include "platform/report/prepared.h"
#include "platform/report/report.h"

#include <QMainWindow>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;

namespace report {

class PageView;

// The preview of a prepared report: zoom, page navigation, open and save of a prepared report,
// print, find, page set-up, save as Excel, close.
class PreviewWindow : public QMainWindow {
    Q_OBJECT
public:
    enum class ZoomMode { Percent, PageWidth, WholePage };

    // Prepares the report (it is kept, so page set-up can prepare it again).
    explicit PreviewWindow(const Report& report, QWidget* parent = nullptr);
    // Shows an already prepared report (page set-up then only changes the paper of printing).
    PreviewWindow(const PreparedReport& prepared, QWidget* parent = nullptr);

    const PreparedReport& prepared() const { return prepared_; }
    int currentPage() const { return page_; }  // 0-based
    void setCurrentPage(int page);
    double zoom() const;  // factor, 1.0 = 100 %
    void setZoomPercent(int percent);
    void setZoomMode(ZoomMode mode);
    FindHit lastHit() const { return hit_; }

    // Actions behind the tool bar (scriptable from tests).
    bool findText(const QString& text);           // next hit after the last one
    bool savePrepared(const QString& path);
    bool savePdf(const QString& path);
    bool openPrepared(const QString& path);
    bool saveAsExcel(const QString& path);       // ".xls" is added when missing
    void applyPageSetup(const PageSetup& page);  // prepares the report again

private:
    void buildLayout();
    void refresh();
    void updateNavigation();
    void openClicked();
    void saveClicked();
    void printClicked();
    void excelClicked();
    void findClicked();
    void pageSetupClicked();

    Report report_;
    bool fromTemplate_ = false;
    PreparedReport prepared_;
    int page_ = 0;
    ZoomMode zoomMode_ = ZoomMode::PageWidth;
    int percent_ = 100;
    bool fitting_ = false;  // refresh() is resizing the page to the viewport
    FindHit hit_;
    QString lastFind_;

    QScrollArea* scroll_ = nullptr;
    PageView* view_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLineEdit* findEdit_ = nullptr;
    QAction* acFirst_ = nullptr;
    QAction* acPrior_ = nullptr;
    QAction* acNext_ = nullptr;
    QAction* acLast_ = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// Cells of a prepared report's texts: rows by position down the pages, columns by position across.
QList<QStringList> reportCells(const PreparedReport& prepared);

}  // namespace report

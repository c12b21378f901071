#pragma once
#include "platform/report/template.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <iterator>
#include <memory>

namespace report {

// One item placed on a page; the rectangle is in millimetres from the page's top left corner.
// A line runs from the rectangle's top left to its bottom right corner.
struct PreparedItem {
    ItemType type = ItemType::Text;
    QRectF rect;
    QString text;
    Font font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Center;
    bool wordWrap = false;
    int borders = 0;
    double lineWidth = 0.2;
    bool keepAspect = true;
    QByteArray image;  // pictures: the encoded image (JPEG, PNG, ...)
    bool operator==(const PreparedItem&) const = default;
};

// The items of a page, packed: each item holds the index of its style (everything but its top,
// height, text and image: items printed from one template item share one), its top when it
// differs from the item before, its height when it differs from its style's, and its text (a
// byte a character when the text is Latin-1). Items are read back, whole and exact, as
// PreparedItem values; reading item i reads the items before it, so go through them in order.
class PreparedItems {
    struct Styles;

public:
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = PreparedItem;
        using difference_type = qsizetype;
        using pointer = const PreparedItem*;
        using reference = const PreparedItem&;

        const PreparedItem& operator*() const { return item_; }
        const PreparedItem* operator->() const { return &item_; }
        const_iterator& operator++();
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }
        qsizetype index() const { return index_; }

    private:
        friend class PreparedItems;
        const PreparedItems* items_ = nullptr;
        qsizetype index_ = 0;
        qsizetype offset_ = 0;
        PreparedItem item_;
    };

    qsizetype size() const { return count_; }
    qsizetype count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    PreparedItem at(qsizetype i) const;
    PreparedItem operator[](qsizetype i) const { return at(i); }
    PreparedItem last() const { return at(count_ - 1); }
    QList<PreparedItem> toList() const;
    const_iterator begin() const;
    const_iterator end() const;

    void append(const PreparedItem& item);
    PreparedItems& operator<<(const PreparedItem& item)
    {
        append(item);
        return *this;
    }
    void clear();
    // Replaces `before` by `after` in every text.
    void replaceInTexts(const QString& before, const QString& after);
    // Pages of one report share their styles: call on an empty list before appending.
    void shareStylesWith(const PreparedItems& other);
    // Gives back the room reserved for items still to come.
    void squeeze();

    bool operator==(const PreparedItems& other) const;

private:
    qsizetype read(qsizetype offset, PreparedItem* item) const;
    void write(const PreparedItem& item);

    std::shared_ptr<Styles> styles_;
    QByteArray data_;
    QList<QByteArray> images_;
    qsizetype count_ = 0;
    double lastTop_ = 0;
};

}  // namespace report

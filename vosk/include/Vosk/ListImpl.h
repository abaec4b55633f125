// Intrusive doubly linked lists whose items are allocated and freed by an owner class.
//
// DETAIL::ListItem<T> carries the links and the value. ListBase links and unlinks items and never
// allocates; OwnerListImpl hands every removed item to the static Owner::implDeleteItem(Item*),
// which frees it; CountedListImpl also keeps the number of items. The owner allocates items itself
// and links them in with linkBefore.
#pragma once

namespace Orvo::Vosk::DETAIL {

template <class T> struct ListItem {
    ListItem* m_pPrev;
    ListItem* m_pNext;
    T m_data;
};

template <class Item> class ListBase {
public:
    ListBase() = default;
    ListBase(const ListBase&) = delete;
    ListBase& operator=(const ListBase&) = delete;

    Item* getFirst() { return m_pFirst; }
    const Item* getFirst() const { return m_pFirst; }
    Item* getLast() { return m_pLast; }
    const Item* getLast() const { return m_pLast; }

protected:
    ~ListBase() = default;

    // Links item in before pos; a null pos appends it.
    void linkBefore(Item* pos, Item* item)
    {
        item->m_pNext = pos;
        item->m_pPrev = pos ? pos->m_pPrev : m_pLast;
        if (item->m_pPrev)
            item->m_pPrev->m_pNext = item;
        else
            m_pFirst = item;
        if (pos)
            pos->m_pPrev = item;
        else
            m_pLast = item;
    }

    void unlink(Item* item)
    {
        if (item->m_pPrev)
            item->m_pPrev->m_pNext = item->m_pNext;
        else
            m_pFirst = item->m_pNext;
        if (item->m_pNext)
            item->m_pNext->m_pPrev = item->m_pPrev;
        else
            m_pLast = item->m_pPrev;
    }

    // Takes over other's items; other is left without items. Items held here before are not
    // freed: the caller empties this list first.
    void takeItems(ListBase& other)
    {
        m_pFirst = other.m_pFirst;
        m_pLast = other.m_pLast;
        other.m_pFirst = other.m_pLast = nullptr;
    }

    Item* m_pFirst = nullptr;
    Item* m_pLast = nullptr;
};

template <class Item, class Owner> class OwnerListImpl : public ListBase<Item> {
protected:
    ~OwnerListImpl() { deleteAll(); }

    void deleteItem(Item* item)
    {
        this->unlink(item);
        Owner::implDeleteItem(item);
    }

    void deleteAll()
    {
        while (Item* item = this->m_pFirst)
            deleteItem(item);
    }
};

template <class Item, class Owner> class CountedListImpl : public OwnerListImpl<Item, Owner> {
    using Base = OwnerListImpl<Item, Owner>;

public:
    int getCount() const { return m_iCount; }

protected:
    ~CountedListImpl() { deleteAll(); }

    void linkBefore(Item* pos, Item* item)
    {
        Base::linkBefore(pos, item);
        ++m_iCount;
    }

    void deleteItem(Item* item)
    {
        Base::deleteItem(item);
        --m_iCount;
    }

    void deleteAll()
    {
        Base::deleteAll();
        m_iCount = 0;
    }

    void takeItems(CountedListImpl& other)
    {
        Base::takeItems(other);
        m_iCount = other.m_iCount;
        other.m_iCount = 0;
    }

    int m_iCount = 0;
};

} // namespace Orvo::Vosk::DETAIL

// The views that keep one model per key (a device group, a user group) and
// show one of them at a time through a proxy.
#pragma once

#include <QAbstractProxyModel>
#include <QMap>
#include <QString>

namespace UI {

template <class Model>
struct TakenModel
{
    Model *taken = nullptr;
    // The model that takes its place: the next in key order, else the one
    // before it; null when none is left.
    Model *next = nullptr;
};

// Takes key's model out of models (the caller deletes it).
template <class Model>
TakenModel<Model> takeKeyedModel(QMap<QString, Model *> &models, const QString &key)
{
    TakenModel<Model> out;
    auto it = models.find(key);
    if (it == models.end())
        return out;
    out.taken = it.value();
    it = models.erase(it);
    if (it != models.end())
        out.next = it.value();
    else if (!models.isEmpty())
        out.next = models.last();
    return out;
}

// Shows key's model through proxy and makes it current; false when there is
// no such model or it is the current one already.
template <class Model>
bool showKeyedModel(const QMap<QString, Model *> &models, const QString &key, QAbstractProxyModel *proxy,
                    Model *&current)
{
    Model *model = models.value(key);
    if (!model || model == current)
        return false;
    proxy->setSourceModel(model);
    current = model;
    return true;
}

} // namespace UI

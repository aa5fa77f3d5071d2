/*
 * The scene is deleted together with its owner, its Qt parent.
 */
#include "mapgraphicsscene.h"

MapGraphicsScene::MapGraphicsScene(QObject *owner) : QGraphicsScene(owner), m_owner(owner) {}

#pragma once

class ContainerProvider;
class QQmlEngine;

// Gives the engine the launcher's own picture sources before the screens load: the containers'
// pictures from `provider`'s catalog ("image://picture/") and the launcher assets ("image://asset/").
// An engine that has them already keeps its own.
void installImageProviders(QQmlEngine &engine, const ContainerProvider &provider);

#pragma once

#include "DeviceSimulator.h"
#include "LauncherWindow.h"
#include "TestBroker.h"

#include "config/ConfigModel.h"

#include <QByteArray>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class ContainerProvider;

// The launcher's own window against a real broker and the simulator with its registry: connected,
// the device's architecture known and the home cards shown when a test starts. The application state
// is one per process and connects once, so a test file holds one test on this fixture.
class LauncherOnSimulator : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The window's size and the simulator's options beyond its registry on a free port.
    virtual QSize windowSize() const { return {1600, 1000}; }
    virtual QStringList simulatorOptions() const { return {}; }
    // On the xcb platform, the window set up full screen as on the device instead of windowSize.
    virtual bool fullScreenOnXcb() const { return false; }

    Configmodel saved;
    QByteArray savedHome;
    TestBroker broker;
    DeviceSimulator sim;
    QTemporaryDir home;
    ContainerProvider *cp = nullptr;
    LauncherWindow ui;
};

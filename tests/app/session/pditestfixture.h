// Drives the recording test plug-in from a test: its control exports, the
// calls it recorded, and the debug lines the host wrote meanwhile.
#pragma once

#include <pditestcontrol.h>
#include <testsupport.h>

#include <QLibrary>
#include <mutex>
#include <QStringList>
#include <gtest/gtest.h>

class PluginTest : public ::testing::Test
{
protected:
    static QString PluginDir() { return orvtest::binDir(); }
    static QString Name() { return QStringLiteral("pditest"); }
    static QString Ext() { return QStringLiteral("pdi"); }

    void SetUp() override
    {
        m_lib.setFileName(PluginDir() + "/pditest.pdi");
        ASSERT_TRUE(m_lib.load()) << qPrintable(m_lib.errorString());
        reset = Resolve<PFN_PDITEST_Reset>("PDITEST_Reset");
        getCalls = Resolve<PFN_PDITEST_GetCalls>("PDITEST_GetCalls");
        setReturn = Resolve<PFN_PDITEST_SetReturn>("PDITEST_SetReturn");
        setReply = Resolve<PFN_PDITEST_SetReply>("PDITEST_SetReply");
        setThrow = Resolve<PFN_PDITEST_SetThrow>("PDITEST_SetThrow");
        replay = Resolve<PFN_PDITEST_Replay>("PDITEST_Replay");
        waitIdle = Resolve<PFN_PDITEST_WaitIdle>("PDITEST_WaitIdle");
        objectCount = Resolve<PFN_PDITEST_ObjectCount>("PDITEST_ObjectCount");
        setDelay = Resolve<PFN_PDITEST_SetDelay>("PDITEST_SetDelay");
        waitHolding = Resolve<PFN_PDITEST_WaitHolding>("PDITEST_WaitHolding");
        setRealDecode = Resolve<PFN_PDITEST_SetRealDecode>("PDITEST_SetRealDecode");
        ASSERT_TRUE(reset && getCalls && setReturn && setReply && setThrow && replay && waitIdle
                    && objectCount && setDelay && waitHolding && setRealDecode);
        reset();
        s_log.clear();
        m_previous = qInstallMessageHandler(&PluginTest::Capture);
    }

    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        if (reset)
            reset();
        m_lib.unload();
    }

    // Calls recorded under an export name, in order.
    QList<PDITestCall> Calls(const QString &name = QString()) const
    {
        QList<PDITestCall> all;
        getCalls(&all);
        QList<PDITestCall> out;
        for (const PDITestCall &c : all) {
            if (name.isEmpty() || c.name == name)
                out.append(c);
        }
        return out;
    }
    // The names of every recorded call, in order.
    QStringList CallNames() const
    {
        QStringList names;
        for (const PDITestCall &c : Calls())
            names << c.name;
        return names;
    }
    // Debug lines written since SetUp.
    static QStringList Log()
    {
        std::lock_guard<std::mutex> lock(s_logMutex);
        // A copy of its own: host threads keep logging while the test reads.
        QStringList copy = s_log;
        copy.detach();
        return copy;
    }

    PFN_PDITEST_Reset reset = nullptr;
    PFN_PDITEST_GetCalls getCalls = nullptr;
    PFN_PDITEST_SetReturn setReturn = nullptr;
    PFN_PDITEST_SetReply setReply = nullptr;
    PFN_PDITEST_SetThrow setThrow = nullptr;
    PFN_PDITEST_Replay replay = nullptr;
    PFN_PDITEST_WaitIdle waitIdle = nullptr;
    PFN_PDITEST_ObjectCount objectCount = nullptr;
    PFN_PDITEST_SetDelay setDelay = nullptr;
    PFN_PDITEST_WaitHolding waitHolding = nullptr;
    PFN_PDITEST_SetRealDecode setRealDecode = nullptr;

private:
    template <class F>
    F Resolve(const char *name)
    {
        return reinterpret_cast<F>(m_lib.resolve(name));
    }
    static void Capture(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        std::lock_guard<std::mutex> lock(s_logMutex);
        s_log.append(msg);
    }

    QLibrary m_lib;
    QtMessageHandler m_previous = nullptr;
    orvtest::ProgramDebugLog m_debugLines;
    static inline std::mutex s_logMutex;
    static inline QStringList s_log;
};

// The exact text of a parameter document: the declaration, the root and
// one TAB-indented line per field, then any nested elements verbatim.
inline QString Doc(const QString &root, const QList<QPair<QString, QString>> &fields,
                   const QString &nested = QString())
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<%1>\r\n").arg(root);
    for (const auto &f : fields)
        out += QStringLiteral("\t<") + f.first + ">" + f.second + "</" + f.first + ">\r\n";
    return out + nested + QStringLiteral("</%1>\r\n").arg(root);
}

// An integer list element one TAB deep.
inline QString ListDoc(const QString &list, const QString &item, const QList<int> &values)
{
    QString out = "\t<" + list + ">\r\n";
    for (int v : values)
        out += "\t\t<" + item + ">\r\n\t\t\t<Value>" + QString::number(v) + "</Value>\r\n\t\t</" + item + ">\r\n";
    return out + "\t</" + list + ">\r\n";
}

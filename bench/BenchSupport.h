#pragma once

#include "platform/prompt/Prompter.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>

#include <array>
#include <cstdio>
#include <cstdlib>

// Benchmarks answer no question and stop at the first error: a failure would make every number
// after it meaningless.
class FailingPrompter : public Prompter
{
public:
    void ShowDone(const QString &) override {}
    void ShowTips(const QString &) override {}
    bool AskConfirm(const QString &) override { return false; }
    QString GetSaveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString GetOpenFileName(const QString &) override { return {}; }
    bool GetPassword(const QString &, const QString &, QString *) override { return false; }
    void ShowError(const QString &text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::abort();
    }
};

// Words a busy desk's receipts are made of, so benchmark data has realistic lengths and repeats.
struct ReceiptVocabulary
{
    std::array<QString, 8> destinations;
    std::array<QString, 4> buses;
    std::array<QString, 3> groupTypes;
    std::array<QString, 8> surnames;
    std::array<QString, 7> givenNames;
    std::array<QString, 4> payTypes;
    std::array<QString, 3> clerks;
    std::array<QString, 4> remarks;
    std::array<int, 6> prices;
};

inline const ReceiptVocabulary &SampleVocabulary()
{
    static const ReceiptVocabulary words = {
        {QStringLiteral("桂林阳朔漓江三日游"), QStringLiteral("张家界天门山四日游"),
         QStringLiteral("九寨沟黄龙双飞五日游"), QStringLiteral("厦门鼓浪屿二日游"), QStringLiteral("黄山宏村三日游"),
         QStringLiteral("西双版纳六日游"), QStringLiteral("北京故宫长城五日游"), QStringLiteral("一日游")},
        {QStringLiteral("火车站广场"), QStringLiteral("市政府东门"), QStringLiteral("人民公园北门"),
         QStringLiteral("体育中心西侧停车场")},
        {QStringLiteral("散客拼团"), QStringLiteral("单位包团"), QStringLiteral("家庭自组团")},
        {QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"), QStringLiteral("刘"), QStringLiteral("陈"),
         QStringLiteral("杨"), QStringLiteral("欧阳"), QStringLiteral("赵")},
        {QStringLiteral("建国"), QStringLiteral("丽娟"), QStringLiteral("伟"), QStringLiteral("秀英"),
         QStringLiteral("志强"), QStringLiteral("晓燕"), QStringLiteral("子涵")},
        {QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("支付宝"), QStringLiteral("银行卡")},
        {QStringLiteral("超级管理员"), QStringLiteral("前台小周"), QStringLiteral("门店经理")},
        {QString(), QStringLiteral("含景区门票及午餐"), QStringLiteral("老人优惠，需携带身份证原件"),
         QStringLiteral("靠窗座位，提前十分钟到达集合点")},
        {120, 198, 350, 580, 1280, 2680},
    };
    return words;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 where it cannot be read.
inline long StatusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Lets VmHWM measure one benchmark on its own instead of the data set's making; harmless where the
// kernel refuses.
inline void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The memory one run of a piece of work leaves resident, and its peak above the start, measured on
// the first run only (later runs reuse what the earlier ones freed) and reported as the benchmark's
// counters "rss_growth_MB" and "peak_over_start_MB".
class FirstRunMemory
{
public:
    template <typename Work>
    void measure(Work &&work)
    {
        if (m_growthKb >= 0)
            return;
        ResetPeak();
        const long rssBefore = StatusKb("VmRSS");
        work();
        m_growthKb = StatusKb("VmRSS") - rssBefore;
        m_peakKb = StatusKb("VmHWM") - rssBefore;
    }

    void report(benchmark::State &state) const
    {
        state.counters["rss_growth_MB"] = static_cast<double>(m_growthKb) / 1024.0;
        state.counters["peak_over_start_MB"] = static_cast<double>(m_peakKb) / 1024.0;
    }

private:
    long m_growthKb = -1;
    long m_peakKb = 0;
};

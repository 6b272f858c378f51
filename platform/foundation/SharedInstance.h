#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

// Every app-wide instance holder, so tests can start each case from a clean app.
class SharedInstanceRegistry {
public:
    static void add(std::function<void()> reset) { resets().push_back(std::move(reset)); }
    // Drops every shared instance; each is made anew on its next use.
    static void resetAll()
    {
        for (const auto &reset : resets())
            reset();
    }

private:
    static std::vector<std::function<void()>> &resets()
    {
        static std::vector<std::function<void()>> list;
        return list;
    }
};

// Holder for an app-wide instance (`sharedInstance`, `shareController`...).
// The instance is made on first use and parented to the application object, so the app
// owns it and it dies with the app; tests reset or replace it between cases.
// Each type has one holder, made and registered when first reached.
template<typename T>
class SharedInstance {
public:
    static SharedInstance &holder()
    {
        static SharedInstance instance;
        return instance;
    }

    SharedInstance()
    {
        SharedInstanceRegistry::add([this] { reset(); });
    }

    T *get()
    {
        if (!m_instance) {
            m_instance = new T();
            if (QCoreApplication::instance() && !m_instance->parent())
                m_instance->setParent(QCoreApplication::instance());
        }
        return m_instance;
    }

    // Drops the current instance; the next use makes a fresh one.
    void reset()
    {
        delete m_instance.data();
        m_instance = nullptr;
    }

    // Puts `instance` in place (ownership passes to the holder).
    void replace(T *instance)
    {
        reset();
        m_instance = instance;
        if (instance && !instance->parent() && QCoreApplication::instance())
            instance->setParent(QCoreApplication::instance());
    }

    bool exists() const { return !m_instance.isNull(); }

private:
    QPointer<T> m_instance;
};

#pragma once

#include "core/session/api_exception.h"

#include <QByteArray>
#include <QJsonObject>

#include <variant>

namespace tovik {

// What a request hands its continuation: the answer object, or the error it raised.
class ApiResult {
public:
    static ApiResult success(QJsonObject answer) { return ApiResult(std::move(answer)); }
    static ApiResult failure(ApiException error) { return ApiResult(std::move(error)); }
    // A successful answer handed over undecoded (`ApiArgs::answerAsText`).
    static ApiResult successText(QByteArray text)
    {
        ApiResult r{QJsonObject()};
        r.m_text = std::move(text);
        return r;
    }

    bool ok() const { return std::holds_alternative<QJsonObject>(m_value); }
    // The answer; empty when the request failed.
    QJsonObject data() const { return ok() ? std::get<QJsonObject>(m_value) : QJsonObject(); }
    // The answer's JSON text, when it was asked for undecoded; its "ok" is not checked yet.
    const QByteArray& text() const { return m_text; }
    // The error; only meaningful when the request failed.
    const ApiException& error() const { return std::get<ApiException>(m_value); }
    // The answer, or the error raised, for callers that prefer try/catch.
    QJsonObject value() const
    {
        if (!ok())
            throw error();
        return std::get<QJsonObject>(m_value);
    }

private:
    explicit ApiResult(std::variant<QJsonObject, ApiException> v) : m_value(std::move(v)) {}
    std::variant<QJsonObject, ApiException> m_value;
    QByteArray m_text;
};

} // namespace tovik

/*
 * Makes an asynchronous Qt network request look like a plain function call. A worker thread runs
 * the request in a local event loop and fills the result, while the caller blocks until that
 * thread ends. The lambda may capture by reference because wait() returns before any captured
 * variable goes away.
 */
#include "blocking_post.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <memory>

namespace tovik::service {

PostResult blockingPost(const QUrl& url, const QByteArray& body, const QByteArray& contentType,
                        const QList<QPair<QByteArray, QByteArray>>& headers, int timeoutMs)
{
    PostResult result;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QNetworkAccessManager net;
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        request.setTransferTimeout(timeoutMs);
        // Redirects are not followed: a 302 comes back to the caller as status 302.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = net.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // No status means no HTTP answer, so status stays 0 and error is set. An answer of 500
        // leaves error empty.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            result.error = reply->errorString();
        result.status = status.toInt();
        result.body = reply->readAll().left(64 * 1024);
        delete reply;
    }));
    worker->start();
    worker->wait();
    return result;
}

} // namespace tovik::service

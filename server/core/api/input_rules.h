#pragma once

#include <QString>

namespace tovik::service {

// Checks and normal forms of what users type.
class InputRules {
public:
    // Digits only with the country code in front ("923001234567"), or empty when the text is
    // not a mobile number. "0300-1234567", "03001234567" and "+92 300 1234567" agree.
    static QString normalPhone(const QString& input, const QString& countryCode);
    static bool validEmail(const QString& input);
    static QString normalEmail(const QString& input);
    // How a destination is shown back: enough to recognise, not to harvest.
    static QString maskedPhone(const QString& normal);
    static QString maskedEmail(const QString& normal);
};

} // namespace tovik::service

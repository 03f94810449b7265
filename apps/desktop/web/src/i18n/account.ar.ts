// Arabic texts of the account settings sections, the e-mailed account
// links and subscription management. Same keys as account.en.ts.
import type { accountSettingsEn } from "./account.en";
import type { Texts } from "./en";

export const accountSettingsAr: Texts<typeof accountSettingsEn> = {
  save: "حفظ",
  cancel: "إلغاء",
  email: {
    title: "عنوان البريد الإلكتروني", current: "العنوان الحالي:", new: "عنوان البريد الجديد", change: "تغيير العنوان",
    same: "هذا عنوانك الحالي.", pending: "في انتظار تأكيد", code: "الرمز المرسل إلى العنوان الجديد",
    confirm: "تأكيد", resend: "إرسال الرمز مجددًا", cancel: "إلغاء التغيير",
  },
  mfa: {
    title: "التحقق بخطوتين", on: "التحقق بخطوتين مفعّل.", off: "التحقق بخطوتين غير مفعّل.",
    setUpTotp: "إعداد تطبيق المصادقة", scan: "امسح هذا الرمز بتطبيق المصادقة، أو اكتب المفتاح أدناه.", qrLabel: "رمز QR لرابط إعداد تطبيق المصادقة",
    secret: "أدخل هذا المفتاح في تطبيق المصادقة:", code: "الرمز",
    confirm: "تفعيل", emailMethod: "قبول الرموز المرسلة بالبريد أيضًا",
    codesLeft_zero: "لم يبقَ أي رمز استرداد", codesLeft_one: "بقي رمز استرداد واحد", codesLeft_two: "بقي رمزا استرداد", codesLeft_few: "بقيت {{count}} رموز استرداد", codesLeft_many: "بقي {{count}} رمزًا للاسترداد", codesLeft_other: "بقي {{count}} رمز استرداد",
    newCodes: "إنشاء رموز استرداد جديدة", codesOnce: "احفظ رموز الاسترداد هذه في مكان آمن. لن تظهر إلا الآن، وكل رمز يعمل مرة واحدة.",
    disable: "إيقاف التحقق بخطوتين", method: "التحقق عبر",
    methods: { totp: "تطبيق المصادقة", email: "رمز بالبريد", recovery: "رمز استرداد" },
  },
  passkeys: { title: "مفاتيح المرور", none: "لا توجد مفاتيح مرور بعد.", name: "اسم مفتاح المرور", rename: "إعادة التسمية", remove: "إزالة" },
  alerts: { title: "تنبيهات تسجيل الدخول", email: "راسلني عند تسجيل الدخول إلى حسابي من جهاز جديد", recent: "عرض عمليات تسجيل الدخول الأخيرة" },
  privacy: {
    title: "الخصوصية", discoverable: "السماح للآخرين بالعثور عليّ بالاسم أو العنوان عند المشاركة", emailVisibility: "من يرى عنوان بريدي",
    visibility: { everyone: "الجميع", organization: "مؤسستي", nobody: "لا أحد" },
  },
  links: {
    title: "إعدادات الروابط الافتراضية", permission: "يمكن لمن لديه الرابط", view: "العرض", edit: "التعديل", expiry: "انتهاء الرابط",
    never: "أبدًا", days_zero: "بعد {{count}} يوم", days_one: "بعد يوم واحد", days_two: "بعد يومين", days_few: "بعد {{count}} أيام", days_many: "بعد {{count}} يومًا", days_other: "بعد {{count}} يوم",
  },
  crop: { title: "اقتصاص صورتك", move: "اسحب أو استخدم مفاتيح الأسهم لتحريك الصورة", zoom: "التكبير", use: "استخدام هذه الصورة" },
  forgot: {
    title: "إعادة تعيين كلمة المرور", submit: "إرسال رابط إعادة التعيين", link: "نسيت كلمة المرور؟",
    sentBody: "سيصله رابط لتعيين كلمة مرور جديدة إن كان لحساب.",
  },
  undoEmail: {
    title: "التراجع عن تغيير البريد", missing: "لا يحمل هذا الرابط رمزًا. افتحه مجددًا من الرسالة.", working: "جارٍ استعادة عنوانك…",
    done: "عاد عنوانك السابق، وخرجت من كل الأجهزة. سجّل الدخول مجددًا، وغيّر كلمة المرور إن لم تطلب التغيير.",
  },
  signInAlert: {
    title: "تأمين حسابك", missing: "لا يحمل هذا الرابط رمزًا. افتحه مجددًا من الرسالة.", working: "جارٍ إخراج ذلك الجهاز…",
    done: "انتهت عملية تسجيل الدخول تلك. غيّر كلمة المرور إن لم تكن أنت.",
  },
  billing: {
    subscription: "الاشتراك", amount: "كل فترة: {{amount}}", canceling: "ينتهي الاشتراك في نهاية هذه الفترة.",
    plan: "الخطة", seats: "المقاعد", preview: "عرض السعر", dueNow: "المستحق الآن: {{amount}}", nextAmount: "ثم كل فترة: {{amount}}",
    apply: "تطبيق التغيير", cancel: "إلغاء الاشتراك", resume: "الإبقاء على الاشتراك", portal: "بيانات الدفع",
    pdf: "PDF", seatsInvalid: "اكتب عددًا صحيحًا من المقاعد بين ١ و٣٠٠.",
    seatsBelowMembers_zero: "أبقِ على {{count}} مقعد على الأقل، مقعد لكل عضو.",
    seatsBelowMembers_one: "أبقِ على مقعد واحد على الأقل، مقعد لكل عضو.",
    seatsBelowMembers_two: "أبقِ على مقعدين على الأقل، مقعد لكل عضو.",
    seatsBelowMembers_few: "أبقِ على {{count}} مقاعد على الأقل، مقعد لكل عضو.",
    seatsBelowMembers_many: "أبقِ على {{count}} مقعدًا على الأقل، مقعد لكل عضو.",
    seatsBelowMembers_other: "أبقِ على {{count}} مقعد على الأقل، مقعد لكل عضو.",
  },
};

// Arabic texts of the organization, staff, account and billing screens.
// Merged into ar.ts; org.en.ts has the same keys.
export const orgPagesAr = {
  organization: {
    title: "المؤسسة",
    seatsUsed_zero: "{{used}} من {{limit}} مقعد مستخدم", seatsUsed_one: "{{used}} من مقعد واحد مستخدم", seatsUsed_two: "{{used}} من مقعدين مستخدمين",
    seatsUsed_few: "{{used}} من {{limit}} مقاعد مستخدمة", seatsUsed_many: "{{used}} من {{limit}} مقعدًا مستخدمًا", seatsUsed_other: "{{used}} من {{limit}} مقعد مستخدم",
    seatsUnlimited_zero: "لا مقاعد مستخدمة", seatsUnlimited_one: "مقعد واحد مستخدم", seatsUnlimited_two: "مقعدان مستخدمان",
    seatsUnlimited_few: "{{used}} مقاعد مستخدمة", seatsUnlimited_many: "{{used}} مقعدًا مستخدمًا", seatsUnlimited_other: "{{used}} مقعد مستخدم",
    more: "صفحات المؤسسة",
    members: "الأعضاء",
    role: "الدور",
    roles: { owner: "مالك", admin: "مشرف", member: "عضو", billing: "الفوترة", guest: "ضيف" },
    suspended: "موقوف",
    suspend: "إيقاف", unsuspend: "رفع الإيقاف", remove: "إزالة",
    suspendWho: "إيقاف {{name}}", unsuspendWho: "رفع الإيقاف عن {{name}}", removeWho: "إزالة {{name}}",
    invite: {
      title: "دعوة أشخاص", email: "البريد الإلكتروني", send: "إرسال الدعوة", pending: "الدعوات المعلقة", resend: "إعادة الإرسال", revoke: "إلغاء",
      resendWho: "إعادة الإرسال إلى {{email}}", revokeWho: "إلغاء دعوة {{email}}",
    },
    limit: {
      title: "حد التخزين (غيغابايت)", none: "بلا حد", save: "حفظ الحد", saveWho: "حفظ الحد لـ{{name}}", noneWho: "بلا حد لـ{{name}}",
      invalid: "اكتب الحد بالغيغابايت، مثل ١٫٥.", tooSmall: "يجب ألا يقل الحد عن ١ ميغابايت.", tooLarge: "الحد أعلى مما تسمح به الخطة.",
    },
    allowlist: {
      title: "قائمة عناوين IP المسموح بها", entry: "عنوان أو نطاق", add: "إضافة", save: "حفظ القائمة", removeEntry: "إزالة {{entry}}",
      invalid: "اكتب عنوان IPv4 أو IPv6، مع ‎/prefix‎ اختياريًا (٨–٣٢ لـ IPv4، و١٦–١٢٨ لـ IPv6).",
      duplicate: "هذا الإدخال موجود في القائمة.", full: "تتسع القائمة لـ ١٠٠ إدخال على الأكثر.",
      mineMissing: "عنوانك الحالي ({{ip}}) ليس ضمن أي من هذه النطاقات. الحفظ سيمنعك من هذه الشبكة.",
      saveAnyway: "الحفظ على أي حال", off: "القائمة متوقفة: يمكن لأي شبكة الاتصال.",
    },
    security: { requireMfa: "اشتراط التحقق بخطوتين لجميع الأعضاء" },
    branding: {
      title: "الهوية", name: "الاسم المعروض", colour: "لون التمييز", save: "حفظ الهوية", logo: "اختيار شعار", logoAlt: "الشعار الحالي",
      nameInvalid: "استخدم من ١ إلى ٨٠ حرفًا دون فواصل أسطر أو محارف غير مرئية.",
      colourInvalid: "استخدم # وستة أرقام ست عشرية، مثل ‎#2f62f5‎.",
      contrast: "النص {{text}} · فاتح {{light}} · داكن {{dark}}", contrastLow: "تباين هذا اللون غير كافٍ.",
    },
    saved: "تم الحفظ.",
  },
  admin: {
    title: "لوحة المنصة",
    find: "البحث عن مؤسسة", search: "بحث", found: "المؤسسات التي وُجدت",
    view: {
      title: "العرض كعضو", email: "بريد العضو", minutes: "المدة", ticket: "التذكرة", reason: "السبب", start: "بدء العرض",
      minutesOption_zero: "{{count}} دقيقة", minutesOption_one: "دقيقة واحدة", minutesOption_two: "دقيقتان",
      minutesOption_few: "{{count}} دقائق", minutesOption_many: "{{count}} دقيقة", minutesOption_other: "{{count}} دقيقة", ticketOrReason: "أدخل تذكرة أو سببًا.", minutesInvalid: "اختر ١٥ أو ٣٠ أو ٦٠ دقيقة.",
    },
    bar: "{{staff}} يعرض {{organization}} بصفة {{member}} حتى {{until}}", end: "إنهاء",
  },
  billing: {
    title: "الفوترة", plan: "الخطة: {{plan}}", seats_zero: "{{used}} من {{count}} مقعد", seats_one: "{{used}} من مقعد واحد", seats_two: "{{used}} من مقعدين", seats_few: "{{used}} من {{count}} مقاعد", seats_many: "{{used}} من {{count}} مقعدًا", seats_other: "{{used}} من {{count}} مقعد", invoices: "الفواتير", noInvoices: "لا فواتير بعد.",
    upgrade: "تغيير الخطة",
    outcome: { completed: "تمت عملية الدفع. الخطة الجديدة مفعلة.", pending: "تجري معالجة الدفع.", failed: "لم تتم عملية الدفع.", canceled: "أُلغيت عملية الشراء؛ لم يُخصم شيء." },
    returnTitle: "العودة إلى Ulo Drive", returnOpen: "فتح Ulo Drive", returnInvalid: "رابط الشراء هذا غير صالح.",
  },
  account: {
    profile: "الملف الشخصي", displayName: "الاسم المعروض", save: "حفظ", picture: "الصورة الشخصية", choosePicture: "اختيار صورة",
    password: "تغيير كلمة المرور", current: "كلمة المرور الحالية", newPassword: "كلمة المرور الجديدة", confirm: "تأكيد كلمة المرور الجديدة", changePassword: "تغيير كلمة المرور",
    saved: "تم الحفظ.",
  },
  reset: { title: "تعيين كلمة مرور جديدة", submit: "تعيين كلمة المرور", done: "تم تغيير كلمة المرور. سجّل الدخول بها.", forgot: "طلب رابط جديد" },
  invite: {
    title: "دعوة", body: "يدعوك {{inviter}} إلى {{organization}} بصفة {{role}}.", signIn: "سجّل الدخول للقبول", accept: "قبول",
    decline: "ليس الآن", accepted: "انضممت إلى {{organization}}.", missing: "رابط الدعوة هذا ناقص.", pending: "لديك دعوة معلقة إلى {{organization}}.",
  },
};

export const accountAr = {
  avatar: { tooBig: "الصورة أكبر من ٢٠ ميغابايت.", tooSmall: "يجب ألا تقل الصورة عن ٦٤ × ٦٤ بكسل.", unreadable: "تتعذر قراءة هذه الصورة." },
};

export const orgErrorsAr = {
  resetInvalid: "رابط إعادة تعيين كلمة المرور هذا غير صالح. اطلب رابطًا جديدًا.",
  resetExpired: "انتهت صلاحية رابط إعادة تعيين كلمة المرور. اطلب رابطًا جديدًا.",
  resetUsed: "استُخدم رابط إعادة تعيين كلمة المرور هذا من قبل.",
};

// Arabic texts of the organization's admin sections, the member page,
// reports, the audit log and its alert rules, file types and takedowns.
// Same keys as orgAdmin.en.ts.
export const orgAdminAr = {
  orgAdmin: {
    save: "حفظ", cancel: "إلغاء", choose: "اختر…",
    rename: { button: "إعادة تسمية", buttonWho: "إعادة تسمية {{name}}", empty: "اكتب اسمًا.", tooLong_zero: "لا يزيد الاسم على {{count}} حرف.", tooLong_one: "لا يزيد الاسم على حرف واحد.", tooLong_two: "لا يزيد الاسم على حرفين.", tooLong_few: "لا يزيد الاسم على {{count}} أحرف.", tooLong_many: "لا يزيد الاسم على {{count}} حرفًا.", tooLong_other: "لا يزيد الاسم على {{count}} حرف." },
    groups: {
      title: "المجموعات", name: "اسم المجموعة", create: "إنشاء مجموعة", count_zero: "لا أعضاء", count_one: "عضو واحد", count_two: "عضوان", count_few: "{{count}} أعضاء", count_many: "{{count}} عضوًا", count_other: "{{count}} عضو",
      add: "إضافة", delete: "حذف المجموعة", deleteWho: "حذف المجموعة {{name}}",
      addMember: "إضافة عضو إلى {{group}}", removeMember: "إزالة {{name}}", rename: "الاسم الجديد لـ {{name}}",
    },
    teamDrives: {
      title: "مساحات الفرق", name: "اسم مساحة الفريق", create: "إنشاء مساحة فريق", rename: "الاسم الجديد لـ {{name}}",
      members: "أعضاء {{name}}", role: "دور {{name}}", addMember: "إضافة عضو إلى {{name}}", addRole: "دور العضو الجديد",
    },
    retained: {
      title: "مساحات الأعضاء المُزالين", purgeAt: "تُحذف في {{date}}", restore: "استعادة العضو", convert: "تحويلها إلى مساحة فريق", delete: "حذف الآن",
    },
    security: { title: "التحقق بخطوتين", ownerFirst: "يجب أن تستخدم التحقق بخطوتين بنفسك قبل أن تفرضه." },
    trash: {
      title: "مدة الاحتفاظ في سلة المهملات", days: "عدد أيام بقاء العناصر في السلة", legalHold: "حجز قانوني: لا يُحذف شيء نهائيًا",
      legalHoldNote: "ما دام الحجز قائمًا، تُحفظ العناصر المحذوفة والمنتهية.", invalid: "اكتب عددًا صحيحًا من الأيام من {{min}} إلى {{max}}.",
    },
    search: {
      title: "البحث في المحتوى", enabled: "البحث داخل الملفات", reindex: "إعادة بناء الفهرس",
      states: { ready: "الفهرس محدَّث.", reindexing: "يُعاد بناء الفهرس.", disabled: "البحث في المحتوى متوقف." },
    },
    uploadFolder: {
      title: "مجلد الرفع", note: "تذهب إلى هنا الملفات التي ترفعها من الصفحة الرئيسية أو لوحة الأوامر أو تطبيق الجوال أو بإفلاتها على أيقونة تطبيق سطح المكتب. أما ما ترفعه من داخل مجلد فيذهب إلى ذلك المجلد.", drive: "المساحة", folder: "اسم المجلد", clear: "استخدام مساحة كل عضو",
    },
    leave: {
      title: "مغادرة المؤسسة", button: "مغادرة", yes: "غادر الآن",
      confirm: "مغادرة {{name}}؟ ستفقد الوصول إلى مساحاتها. إن كانت مؤسستك الوحيدة، تُنشأ لك مؤسسة شخصية مجانية.",
    },
    member: {
      usage: "التخزين", used: "مستخدم {{used}} من {{limit}}", usedNoLimit: "مستخدم {{used}}، بلا حد", devices: "الأجهزة", trash: "سلة المهملات",
      noDevices: "لا أجهزة مسجّلة الدخول.",
      trashEmpty: "سلة المهملات فارغة.", deleteForever: "حذف نهائي", deleteForeverWho: "حذف نهائي {{name}}", wipeDevice: "مسح {{name}}", emptyTrash: "إفراغ السلة",
    },
    reports: { days: "المدة", lastDays_zero: "آخر {{count}} يوم", lastDays_one: "آخر يوم", lastDays_two: "آخر يومين",
      lastDays_few: "آخر {{count}} أيام", lastDays_many: "آخر {{count}} يومًا", lastDays_other: "آخر {{count}} يوم",
      member: "العضو", stored: "المخزَّن", count: "المرات", usage: "التخزين حسب العضو", activity: "النشاط", export: "تصدير CSV",
      usageChart: "رسم التخزين حسب العضو", activityChart: "رسم النشاط حسب الإجراء",
    },
    takedowns: {
      none: "لا توجد إزالات.", message: "نص الاعتراض", appeal: "إرسال الاعتراض",
      states: { open: "مفتوحة", appealed: "معترض عليها", actioned: "أُزيل المحتوى", dismissed: "مرفوضة" },
      reasons: { copyright: "حقوق النشر", malware: "برمجيات خبيثة", abuse: "إساءة", phishing: "تصيّد" },
    },
  },
  audit: {
    forbidden: "لا يرى سجل التدقيق إلا المالكون والمشرفون.",
    unavailable: "سجل التدقيق غير متاح في هذه الخطة.",
    open: "فتح", back: "العودة إلى السجل", none: "لا أحداث مطابقة.", more: "تحميل المزيد",
    exportCsv: "تصدير CSV", exportJsonl: "تصدير أسطر JSON",
    columns: { at: "الوقت", actor: "الشخص", action: "الإجراء", outcome: "النتيجة", ip: "عنوان IP", target: "العنصر" },
    filters: {
      title: "عوامل التصفية", from: "من", to: "إلى", actor: "الشخص (البريد الإلكتروني)", group: "المجموعة", action: "الإجراء", outcome: "النتيجة", ip: "عنوان IP", any: "أي",
      apply: "تطبيق", clear: "مسح", badTime: "اختر تاريخًا ووقتًا صالحين.", backwards: "النهاية قبل البداية.",
      badIp: "اكتب عنوان IPv4 أو IPv6.",
    },
    outcomes: { success: "نجح", failure: "فشل" },
    actions: {
      sign_in: "سجّل الدخول", sign_in_failed: "فشل تسجيل الدخول", file_download: "نزّل ملفًا", file_share: "شارك عنصرًا",
      member_role_changed: "غيّر دورًا", member_removed: "أزال عضوًا", settings_changed: "غيّر الإعدادات",
    },
  },
  auditAlerts: {
    new: "قاعدة جديدة", kind: "النوع", threshold: "الحد", window: "النافذة (بالدقائق)", cooldown: "فترة التهدئة (بالدقائق)",
    recipients: "المستلمون (عناوين البريد الإلكتروني)", range: "من {{min}} إلى {{max}}", create: "إنشاء القاعدة", paused: "موقوفة مؤقتًا",
    pause: "إيقاف مؤقت", resume: "استئناف", delete: "حذف", edit: "تعديل",
    pauseWho: "إيقاف مؤقت {{kind}}", resumeWho: "استئناف {{kind}}", deleteWho: "حذف {{kind}}", editWho: "تعديل {{kind}}", editTitle: "تعديل القاعدة", saveRule: "حفظ القاعدة",
    summary: "عند {{threshold}} خلال {{window}} د، ثم صمت {{cooldown}} د",
    kinds: { failed_sign_ins: "محاولات دخول فاشلة", mass_download: "تنزيل جماعي", sharing_spike: "طفرة مشاركة", admin_change: "تغييرات الإدارة" },
    invalid: {
      kind: "اختر نوعًا.", threshold: "الحد عدد صحيح من ١ إلى ١٠٠٠.", window: "النافذة من ٥ إلى ١٤٤٠ دقيقة.",
      cooldown: "فترة التهدئة من ٠ إلى ١٤٤٠ دقيقة.", recipients: "اكتب من ١ إلى ٢٠ عنوان بريد إلكتروني.",
    },
  },
  fileTypes: {
    scope: "ينطبق على", wholeOrganization: "المؤسسة كلها", inherits: "تتبع هذه المساحة سياسة المؤسسة.",
    mode: "الملفات المسموحة", modes: { all: "كل الأنواع", allow: "الأنواع أدناه فقط", block: "كل الأنواع ما عدا ما أدناه" },
    families: "أصناف الملفات", extensions: "الامتدادات", add: "إضافة", removeExtension: "إزالة .{{ext}}", save: "حفظ السياسة",
    clearDrive: "اتباع سياسة المؤسسة", invalidExtensions: "ليست امتدادات: {{list}}", full: "تتسع القائمة لخمسين امتدادًا على الأكثر.",
    report: "الملفات المخالفة للسياسة", runReport: "ابحث عنها", reportClean: "كل الملفات المخزنة تتبع السياسة.",
    invalid: { emptyAllow: "اذكر صنفًا أو امتدادًا واحدًا على الأقل للسماح به.", emptyBlock: "اذكر صنفًا أو امتدادًا واحدًا على الأقل لمنعه." },
  },
};

export const orgAdminPolicyAr = {
  forbidden: "لا يغيّر سياسة أنواع الملفات إلا المالكون والمشرفون.",
  unavailable: "قواعد أنواع الملفات غير متاحة في هذه الخطة.",
};

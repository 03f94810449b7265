// Arabic texts of sharing, links and file requests; the keys of sharing.en.ts.
export const shareDialogsAr = {
  share: {
    title: "مشاركة «{{name}}»", people: "الأشخاص", groups: "المجموعات", searchPeople: "ابحث عن أشخاص", searchGroups: "ابحث عن مجموعات",
    role: "الدور", roles: { viewer: "مشاهد", commenter: "معلّق", editor: "محرّر" }, notify: "أرسل رسالة بريد",
    share: "مشاركة", remove: "إزالة", removeChosen: "إزالة {{name}}", withAccess: "من لديه وصول", nobody: "لم تتم المشاركة مع أحد بعد.",
    noMatches: "لا نتائج", links: "الروابط العامة", newLink: "رابط جديد", noLinks: "لا روابط عامة بعد.",
    permission: "الصلاحية", permissions: { view: "عرض", download: "عرض وتنزيل", edit: "تعديل" },
    password: "كلمة المرور", keepPassword: "اتركها فارغة لإبقاء كلمة المرور الحالية", removePassword: "إزالة كلمة المرور",
    expiry: "ينتهي", expiries: { never: "أبدًا", hour: "بعد ساعة", day: "بعد يوم", week: "بعد أسبوع", month: "بعد شهر", keep: "إبقاء تاريخ الانتهاء الحالي" },
    maxDownloads: "حد التنزيلات", resetDownloads: "تصفير عدد التنزيلات", message: "رسالة للزوار",
    privateNote: "ملاحظة خاصة", saveLink: "حفظ الرابط", createLink: "إنشاء رابط", edit: "تعديل", delete: "حذف",
    cancel: "إلغاء", close: "إغلاق", copy: "نسخ الرابط", copied: "تم النسخ", linkAddress: "عنوان الرابط",
    shortPassword: "تحتاج كلمة المرور إلى ٦ أحرف على الأقل.",
    invalidCap: "يجب أن يكون حد التنزيلات عددًا صحيحًا من ١ إلى ١٬٠٠٠٬٠٠٠.",
    noteTooLong: "يمكن أن تحتوي الرسالة والملاحظة الخاصة على ١٬٠٠٠ حرف كحد أقصى لكل منهما.",
    needsProtection: "يحتاج رابط التعديل إلى كلمة مرور أو تاريخ انتهاء.",
    signsOut: "الحفظ يُخرج كل من فتح هذا الرابط. هل تريد الحفظ رغم ذلك؟", confirm: "احفظ رغم ذلك",
    hasPassword: "كلمة مرور", expiresAt: "ينتهي {{date}}",
  },
  bulkShare: {
    title_zero: "مشاركة لا عناصر", title_one: "مشاركة عنصر واحد", title_two: "مشاركة عنصرين", title_few: "مشاركة {{count}} عناصر", title_many: "مشاركة {{count}} عنصرًا", title_other: "مشاركة {{count}} عنصر", outcome: "المشاركة: تم {{done}}، و{{unchanged}} كانت مشاركة من قبل.",
  },
  fileRequest: {
    recipients: "إشعار أيضًا", searchRecipients: "ابحث عن أشخاص لإشعارهم", removeRecipient: "إزالة {{name}}", unitOf: "وحدة {{field}}", link: "الرابط المراد إرساله",
    title: "طلب ملفات", editTitle: "تعديل طلب الملفات", name: "العنوان", message: "الرسالة", destination: "أين تذهب الملفات",
    destinations: { folder: "إلى المجلد مباشرة", dated: "مجلد مؤرّخ لكل رافع" }, password: "كلمة المرور",
    keepPassword: "اتركها فارغة لإبقاء كلمة المرور الحالية", removePassword: "إزالة كلمة المرور", expires: "ينتهي الرابط",
    deadline: "الموعد النهائي", maxFiles: "أقصى عدد للملفات", maxFilesPerUpload: "أقصى عدد في الرفعة الواحدة", maxFileSize: "أكبر ملف",
    maxTotalSize: "أقصى حجم إجمالي", types: "أنواع الملفات المسموحة", typesHint: "اكتب امتدادات مثل pdf، docx؛ الفراغ يسمح بأي نوع",
    addTypes: "إضافة", removeType: "إزالة {{type}}", refused: "غير مسموح أبدًا: {{types}}", invalid: "ليس امتدادًا: {{types}}",
    overflow: "٥٠ نوعًا كحد أقصى: لم تُضف {{types}}",
    presets: { pdf: "PDF", documents: "مستندات", spreadsheets: "جداول", presentations: "عروض تقديمية", images: "صور", video: "فيديو", audio: "صوت", archives: "أرشيفات" },
    uploaderName: "اسم الرافع", uploaderEmail: "بريد الرافع", asks: { off: "لا تسأل", optional: "اختياري", required: "مطلوب" },
    create: "إنشاء الطلب", save: "حفظ", cancel: "إلغاء", close: "إغلاق", created: "أرسل هذا الرابط إلى من سيرفعون الملفات:",
    problems: {
      required: "أدخل عنوانًا.", titleTooLong: "١٢٠ حرفًا كحد أقصى.", messageTooLong: "٢٬٠٠٠ حرف كحد أقصى.",
      shortPassword: "تحتاج كلمة المرور إلى ٦ أحرف على الأقل.", past: "اختر وقتًا في المستقبل.", invalid: "ليس تاريخًا ووقتًا صالحين.",
      wholeNumber: "عدد صحيح من ١ إلى {{max}}.", positive: "عدد موجب.", aboveLargest: "{{size}} كحد أقصى، وهو أكبر ملف تسمح به خطتك.",
      tooManyTypes: "٥٠ نوعًا كحد أقصى.", tooManyRecipients: "٢٠ شخصًا كحد أقصى.",
    },
  },
};

export const sharingAr = {
  sharedScreens: {
    tabs: { withMe: "تمت مشاركته معي", byMe: "شاركته أنا" },
    search: "البحث في العناصر المشتركة",
    kind: "النوع",
    kinds: { all: "الكل", folder: "المجلدات", file: "الملفات", person: "شخص", group: "مجموعة", link: "رابط" },
    sharedBy: "شاركه",
    anyone: "أي شخص",
    by: "من {{name}}",
    removeFromList: "إزالة من القائمة",
    emptyWithMe: "لم يشارك أحد شيئًا معك بعد.",
    emptyByMe: "أنت لا تشارك أي شيء.",
    stop: "إيقاف المشاركة",
    breadcrumb: "الموقع",
    details: "التفاصيل",
  },
  fileRequests: {
    title: "طلبات الملفات", tabs: { open: "مفتوحة", closed: "مغلقة", all: "الكل" }, empty: "لا طلبات ملفات هنا.",
    states: { open: "مفتوح", closed: "مغلق", full: "مكتمل", expired: "منتهي الصلاحية", folder_trashed: "المجلد في المهملات", no_access: "متوقف", plan: "ليس ضمن خطتك" },
    hints: {
      full: "استلم أقصى عدد من الملفات يسمح به.", folder_trashed: "نُقل مجلده إلى المهملات.",
      no_access: "متوقف: لم يعد بإمكان منشئه إضافة ملفات إلى المجلد.", plan: "لم تعد خطة مؤسستك تتضمن طلبات الملفات.",
    },
    folder: "المجلد: {{name}}", creator: "أنشأه {{name}}", received_zero: "لا ملفات · {{size}}", received_one: "ملف واحد · {{size}}", received_two: "ملفان · {{size}}", received_few: "{{count}} ملفات · {{size}}", received_many: "{{count}} ملفًا · {{size}}", received_other: "{{count}} ملف · {{size}}", lastUpload: "آخر ملف {{date}}",
    deadline: "الموعد النهائي {{date}}", expires: "ينتهي {{date}}", password: "محمي بكلمة مرور", copyLink: "نسخ الرابط", copied: "تم النسخ",
    edit: "تعديل", close: "إغلاق", reopen: "إعادة فتح", delete: "حذف", openFolder: "فتح المجلد", files: "الملفات المستلمة",
    noFiles: "لم تُستلم ملفات بعد.", late: "متأخر", trashed: "في المهملات",
    receivedFrom: "من {{name}}", receivedAt: "استُلم {{date}}", moveToTrash: "نقل إلى المهملات", more: "عرض المزيد", hideFiles: "إخفاء الملفات",
    upsell: "تتيح طلبات الملفات لأي شخص الرفع إلى مجلداتك. رقِّ خطتك لاستخدامها.", anUploader: "شخص ما",
  },
  itemLink: { opening: "جارٍ فتح الرابط…" },
};

// Texts under "pages" of the shared screens.
export const sharedPagesAr = { shared: { moveRoot: "تمت مشاركته معي" } };
